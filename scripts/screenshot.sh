#!/usr/bin/env bash
# Screenshot of the maximised Tavo window on a 1920x1080 Xvfb display.
#   scripts/screenshot.sh [OUT.png]   (default: tavo-window.png)
#   TAVO_BUILD_DIR        build folder holding bin/KorvaneNDITavo (default: build)
#   TAVO_SCREENSHOT_WAIT  seconds between start and capture (default: 8)
# Uses openbox as window manager when installed (without one nothing can
# maximise the window). Runs in a network namespace of its own with two local test sources when
# tavo-source is built, so the source lists have something to show.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-tavo-window.png}")
build=${TAVO_BUILD_DIR:-build}
program=$build/bin/KorvaneNDITavo
source_program=$build/bin/tavo-source
wait_s=${TAVO_SCREENSHOT_WAIT:-8}
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

exec tests/run-isolated.sh bash -s "$program" "$source_program" "$out" "$wait_s" <<'INNER'
set -euo pipefail
program=$1 source_program=$2 out=$3 wait_s=$4
# Xvfb picks a free display number itself and writes it once it is ready, so
# a display of someone else's can never be the one captured.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -f "$displayfile"; }
trap cleanup EXIT
for _ in $(seq 300); do [ -s "$displayfile" ] && break; sleep 0.1; done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=:$(head -n1 "$displayfile")
export DISPLAY=$display QT_QPA_PLATFORM=xcb
# A window manager, so that the window can be maximised as on a desktop.
if command -v openbox >/dev/null; then
  openbox </dev/null >/dev/null 2>&1 & pids+=($!)
  sleep 1
fi
if [ -x "$source_program" ]; then
  "$source_program" --name "Tavo Test" --count 2 </dev/null >/dev/null 2>&1 & pids+=($!)
fi
"$program" </dev/null >/dev/null 2>&1 & pids+=($!)
sleep "$wait_s"
ffmpeg -nostdin -loglevel error -y -f x11grab -video_size 1920x1080 -i "$display" -frames:v 1 "$out"
echo "$out"
INNER
