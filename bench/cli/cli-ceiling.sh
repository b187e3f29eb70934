#!/usr/bin/env bash
# How many 1080p60 SpeedHQ receivers the command-line test keeps at full rate
# on this machine: the figure tavo-benchmark's result is compared with. For
# each count N, ceil(N / 8) sources in one tavo-source and as many
# KorvaneNDITavo -test runs side by side, 8 receivers each (the last one the
# rest); a receiver counts when its summary's verdict is full rate.
#
#   bench/cli/cli-ceiling.sh [BUILD_DIR] [SECONDS] [RECEIVER_COUNTS...]
#
# BUILD_DIR defaults to build/, SECONDS (the test's length) to 30, the counts
# to "24 32 36 40". Runs in a network namespace of its own.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ -z "${TAVO_BENCH_ISOLATED:-}" ]; then
  export TAVO_BENCH_ISOLATED=1
  exec "$root/tests/run-isolated.sh" "$0" "$@"
fi

build="$(cd "${1:-$root/build}" && pwd)"
seconds="${2:-30}"
shift $(( $# > 2 ? 2 : $# ))
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(24 32 36 40)

tavo="$build/bin/KorvaneNDITavo"
work="$(mktemp -d)"
trap 'kill "$source_pid" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

most=0
for n in "${counts[@]}"; do [ "$n" -gt "$most" ] && most=$n; done
sources=$(( (most + 7) / 8 ))
"$build/bin/tavo-source" --name "Ceiling" --count "$sources" --size 1920x1080 --rate 60 --codec speedhq \
  >"$work/source.out" 2>"$work/source.err" &
source_pid=$!
for _ in $(seq 600); do
  [ "$(grep -c '^announced: ' "$work/source.out")" -ge "$sources" ] && break
  kill -0 "$source_pid" 2>/dev/null || { cat "$work/source.err" >&2; exit 1; }
  sleep 0.1
done
mapfile -t names < <(sed -n 's/^announced: \(.*\) at .*/\1/p' "$work/source.out" | sort -V)
[ "${#names[@]}" -ge "$sources" ] || { echo "tavo-source announced ${#names[@]} of $sources" >&2; exit 1; }

echo "$(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg); $seconds s per test"
for n in "${counts[@]}"; do
  runs=$(( (n + 7) / 8 ))
  pids=()
  for k in $(seq 0 $(( runs - 1 ))); do
    home="$work/home-$n-$k"
    mkdir -p "$home"
    receivers=$(( n - 8 * k < 8 ? n - 8 * k : 8 ))
    HOME="$home" XDG_CONFIG_HOME="$home/.config" TAVO_TEST_MINUTE_MS=$((seconds * 1000)) \
      "$tavo" -test "${names[$k]}" -time 1 -receivers "$receivers" >/dev/null 2>"$work/tavo-$n-$k.err" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  python3 - "$n" "$work" "$runs" <<'EOF'
import glob, json, sys
n, work, runs = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
full, short = 0, []
for k in range(runs):
    files = glob.glob("%s/home-%d-%d/Documents/Korvane/Tavo/tavo_*.json" % (work, n, k))
    if not files:
        short.append("test %d wrote no summary" % (k + 1))
        continue
    summary = json.load(open(files[0]))
    for r in summary["receivers"]:
        if r["verdict"] == "full-rate":
            full += 1
        else:
            short.append("%s %d: %s" % (r["source"], r["receiver"], ", ".join(r["reasons"])))
print("%d receivers on %d sources: %d at full rate%s" % (n, runs, full, "; " + "; ".join(short[:4]) if short else ""))
EOF
done
