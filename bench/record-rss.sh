#!/usr/bin/env bash
# The command line's memory during a long test against a flood of tiny
# frames: RECEIVERS receivers (default 8) on a 96x54 source (tavo-source's
# smallest) at RATE fps (default 1000, its most) for MINUTES minutes (default
# 5), its resident memory read every 10 s. The rows go to disk as they come, so the
# figure should stay flat. In a network namespace of its own.
#   bench/record-rss.sh [BUILD_DIR] [MINUTES] [RECEIVERS] [RATE]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
exec tests/run-isolated.sh bash -s "$build" "${2:-5}" "${3:-8}" "${4:-1000}" "$home" <<'INNER'
set -uo pipefail
build=$1 minutes=$2 receivers=$3 rate=$4 home=$5
"$build/bin/tavo-source" --name Flood --size 96x54 --rate "$rate" --codec raw >/dev/null 2>&1 &
source_pid=$!
trap 'kill $source_pid 2>/dev/null || true' EXIT
sleep 2
name="$(hostname | tr '[:lower:]' '[:upper:]') (Flood)"
HOME=$home "$build/bin/KorvaneNDITavo" -test "$name" -time "$minutes" -receivers "$receivers" >/dev/null 2>"$home/err" &
tavo=$!
first= max=0 last=0
while kill -0 $tavo 2>/dev/null; do
  rss=$(awk '/VmRSS/ {print $2}' /proc/$tavo/status 2>/dev/null || echo 0)
  if [ "${rss:-0}" -gt 0 ]; then
    if [ -z "$first" ] && [ "$SECONDS" -ge 30 ]; then first=$rss; fi
    if [ "$rss" -gt "$max" ]; then max=$rss; fi
    last=$rss
    echo "second=$SECONDS rss_kib=$rss"
  fi
  sleep 10
done
wait $tavo || true
record=$(ls "$home"/Documents/Korvane/Tavo/*.csv 2>/dev/null | head -1)
rows=$(($(wc -l <"$record") - 1))
echo "receivers=$receivers rate=$rate minutes=$minutes rows=$rows record_bytes=$(stat -c %s "$record")"
echo "rss_at_30s_kib=$first rss_max_kib=$max rss_last_kib=$last growth_mib=$(( (last - first) / 1024 ))"
tail -2 "$home/err"
INNER
