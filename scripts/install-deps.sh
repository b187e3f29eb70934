#!/usr/bin/env bash
# Installs the Debian packages of the groups named (default: all three):
#   run    what the programs need when they run
#   build  compilers, CMake and the libraries to build against
#   test   the suite, the format check, benchmarks, fuzzing and screenshots
# scripts/run.sh installs run and build, scripts/test.sh all three.
# Safe to run again: what is installed already is skipped.
#   scripts/install-deps.sh [run] [build] [test]
set -euo pipefail

run_packages=(
  libqt5core5a libqt5gui5 libqt5widgets5 libqt5svg5 libgl1-mesa-dri
  libavcodec59 libavutil57 libswscale6 libdw1
  libpci3 pci.ids
  libprometheus-cpp-core1.0 libprometheus-cpp-pull1.0
)
build_packages=(
  build-essential cmake ninja-build pkg-config git
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev
  libavcodec-dev libavutil-dev libswscale-dev
  libdw-dev libxcb1-dev
  libpci-dev
  prometheus-cpp-dev
)
test_packages=(
  xvfb xauth openbox iproute2 util-linux procps
  libglx-mesa0
  clang-format
  ffmpeg iperf3 python3
  nftables vde2 tcpdump
  clang libclang-rt-14-dev
  python3-fonttools python3-brotli
  chromium
  prometheus
)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(run build test)
packages=()
for group in "${groups[@]}"; do
  case $group in
  run) packages+=("${run_packages[@]}") ;;
  build) packages+=("${build_packages[@]}") ;;
  test) packages+=("${test_packages[@]}") ;;
  *)
    echo "install-deps.sh: no group '$group' (run, build, test)" >&2
    exit 2
    ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Unattended: a package's configuration question takes its default answer.
# sudo resets the environment, so the setting goes through env.
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
