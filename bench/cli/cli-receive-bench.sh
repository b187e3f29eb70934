#!/usr/bin/env bash
# The command-line receive test with 1, 4 and 8 receivers on one local 1080p60
# SpeedHQ tavo-source: mean received frame rate and frame length per receiver and the CPU time
# KorvaneNDITavo spends per received frame. Figures, not a pass/fail test.
#
#   bench/cli/cli-receive-bench.sh [BUILD_DIR] [SECONDS] [RECEIVER_COUNTS...]
#
# BUILD_DIR defaults to build/, SECONDS (length of each run) to 30, the counts
# to "1 4 8". TAVO_BENCH_CODEC=raw sends uncompressed frames instead, which
# shows how much of the cost is decoding. Runs in a network namespace of its own.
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
[ ${#counts[@]} -eq 0 ] && counts=(1 4 8)

tavo="$build/bin/KorvaneNDITavo"
source_program="$build/bin/tavo-source"
work="$(mktemp -d)"
trap 'kill "$source_pid" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

"$source_program" --name "Bench 1080p60" --size 1920x1080 --rate 60/1 --codec "${TAVO_BENCH_CODEC:-speedhq}" \
  >"$work/source.out" 2>"$work/source.err" &
source_pid=$!
for _ in $(seq 600); do
  grep -q '^announced: ' "$work/source.out" && break
  kill -0 "$source_pid" 2>/dev/null || { cat "$work/source.err" >&2; exit 1; }
  sleep 0.1
done
name="$(sed -n 's/^announced: \(.*\) at .*/\1/p' "$work/source.out" | head -n 1)"
[ -n "$name" ] || { echo "tavo-source announced nothing" >&2; exit 1; }

echo "source: $name, 1920x1080 at 60/1, ${TAVO_BENCH_CODEC:-speedhq}; $seconds s per run; $(nproc) CPUs"
printf '%-10s %14s %14s %16s %12s %16s\n' receivers "frames/s/recv" "mean Rcv FPS" "mean length ms" "CPU s" \
  "CPU ms/frame"
for n in "${counts[@]}"; do
  home="$work/home-$n"
  mkdir -p "$home"
  # -time 1 with a test minute of SECONDS; the CPU time includes the 2 s
  # discovery wait, which costs next to nothing.
  HOME="$home" XDG_CONFIG_HOME="$home/.config" TAVO_TEST_MINUTE_MS=$((seconds * 1000)) \
    /usr/bin/time -f '%U %S' -o "$work/time-$n" \
    "$tavo" -test "$name" -time 1 -receivers "$n" >/dev/null 2>"$work/tavo-$n.err" || true
  record="$(ls "$home"/Documents/Korvane/Tavo/tavo_*.csv 2>/dev/null | head -n 1)"
  [ -n "$record" ] || { echo "no record for $n receivers:" >&2; cat "$work/tavo-$n.err" >&2; exit 1; }
  read -r user sys < <(tail -n 1 "$work/time-$n") # after "Command exited with non-zero status 1"
  # Fields counted from the end: the name may hold commas.
  awk -F, -v n="$n" -v user="$user" -v sys="$sys" '
    NR > 1 && NF >= 8 {
      r = $(NF - 2); t = $(NF - 3) + 0
      rows[r]++; fpssum += $(NF - 1); total++
      if ($NF > 0) { lengthsum += $NF; lengths++ }
      if (!(r in first) || t < first[r]) first[r] = t
      if (!(r in last) || t > last[r]) last[r] = t
    }
    END {
      rate = 0
      for (r in rows) if (last[r] > first[r]) rate += (rows[r] - 1) * 1000.0 / (last[r] - first[r])
      cpu = user + sys
      printf "%-10d %14.2f %14.2f %16.2f %12.2f %16.3f\n", n, rate / n, fpssum / total,
             lengths ? lengthsum / lengths : 0, cpu, cpu * 1000 / total
    }' "$record"
done
