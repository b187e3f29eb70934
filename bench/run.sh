#!/usr/bin/env bash
# Runs the runtime benchmarks side by side and prints their figures:
#   (a) raw UYVY 1080p60 on loopback: the most receivers that all keep full
#       rate, CPU per stream, next to 8 independent iperf3 pairs at once;
#       one stream flat out next to one iperf3 stream, and which side limits it;
#   (b) SpeedHQ 1080p60: receive+decode CPU per frame, for each of the
#       runtime's decoders, next to ffmpeg decoding the same frames
#       single-threaded.
# Usage: bench/run.sh [BUILD_DIR]    (default: build)
# Environment: BENCH_SECONDS (measured seconds per step, default 10),
#   BENCH_RECEIVERS (raw receiver counts to try, default
#   "1 2 4 8 12 16 20 24 32 40 48"),
#   BENCH_RAW_SOURCES (raw sources the receivers are spread over, default 1),
#   BENCH_SHQ_RECEIVERS (default "1 4"), BENCH_ROUNDS (SpeedHQ rounds, default 3),
#   BENCH_SHQ_DECODERS (receive paths measured flat out, default
#   "builtin libavcodec libavcodec-plain builtin-plain").
# Everything runs in a network namespace of its own (loopback only).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd)
if [ -z "${TAVO_BENCH_ISOLATED:-}" ]; then
  TAVO_BENCH_ISOLATED=1 exec "$root/tests/run-isolated.sh" "$0" "$build"
fi

seconds=${BENCH_SECONDS:-10}
source_bin=$build/bin/tavo-source
receive_bin=$build/bench/tavo-bench-receive
dump_bin=$build/bench/tavo-bench-speedhq-dump
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# key=value field of a figures line
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }
calc() { python3 -c "print($1)"; }

# iperf [PAIRS]: Gbit/s over 127.0.0.1 of PAIRS independent iperf3
# client/server pairs running at once for 5 s, summed (default 1)
iperf() {
  local pairs=${1:-1} i files=() servers=() clients=()
  for i in $(seq "$pairs"); do
    iperf3 -s -1 -B 127.0.0.1 -p $((5300 + i)) >/dev/null 2>&1 &
    servers+=($!)
    files+=("$work/iperf-$i.json")
  done
  sleep 1
  for i in $(seq "$pairs"); do
    iperf3 -c 127.0.0.1 -p $((5300 + i)) -t 5 -J >"$work/iperf-$i.json" &
    clients+=($!)
  done
  wait "${clients[@]}"
  wait "${servers[@]}" || true
  python3 -c "import json, sys
print('%.2f' % (sum(json.load(open(f))['end']['sum_received']['bits_per_second'] for f in sys.argv[1:]) / 1e9))" \
    "${files[@]}"
}

# start_source NAME ARGS... : starts tavo-source, waits for its announcement
start_source() {
  local name=$1
  shift
  "$source_bin" --name "$name" "$@" >"$work/source.out" 2>"$work/source.err" &
  source_pid=$!
  pids+=("$source_pid")
  for _ in $(seq 300); do
    grep -q '^announced:' "$work/source.out" && return 0
    sleep 0.1
  done
  echo "tavo-source did not announce itself" >&2
  cat "$work/source.err" >&2
  exit 1
}
stop_source() {
  kill "$source_pid"
  wait "$source_pid" || true
}

echo "== $(date -u '+%F %T') UTC, $(nproc) CPUs, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)"


echo "== (a) raw UYVY 1920x1080 at 60 fps"
iperf_before=$(iperf)
echo "iperf3 loopback single stream: $iperf_before Gbit/s"
pairs_before=$(iperf 8)
echo "iperf3 loopback, 8 independent pairs at once: $pairs_before Gbit/s"
raw_sources=${BENCH_RAW_SOURCES:-1}
start_source "Bench Raw" --count "$raw_sources" --codec raw --size 1920x1080 --rate 60
head -1 "$work/source.out"
best=0
best_line=
for n in ${BENCH_RECEIVERS:-1 2 4 8 12 16 20 24 32 40 48}; do
  [ "$n" -ge "$raw_sources" ] || continue
  line=$("$receive_bin" --name "Bench Raw" --sources "$raw_sources" --receivers "$n" --seconds "$seconds" --sender-pid "$source_pid")
  echo "$line"
  # Full rate: every receiver got at least 99 % of the frames the sender sent.
  if [ "$(calc "int($(field "$line" complete_min) >= 0.99 and $(field "$line" errors) == 0)")" = 1 ]; then
    best=$n
    best_line=$line
  else
    break
  fi
done
stop_source
# One stream as fast as it goes (nominal 1000 fps): the like-for-like figure
# next to iperf3's single stream.
start_source "Bench Raw fast" --codec raw --size 1920x1080 --rate 1000
fast_line=$("$receive_bin" --name "Bench Raw fast" --receivers 1 --seconds "$seconds" --sender-pid "$source_pid")
echo "$fast_line"
stop_source
iperf_after=$(iperf)
echo "iperf3 loopback single stream (after): $iperf_after Gbit/s"
pairs_after=$(iperf 8)
echo "iperf3 loopback, 8 independent pairs at once (after): $pairs_after Gbit/s"
iperf_max=$(calc "max($iperf_before, $iperf_after)")
pairs_max=$(calc "max($pairs_before, $pairs_after)")
if [ "$best" -gt 0 ]; then
  total=$(field "$best_line" gbit_total)
  echo "RESULT raw: $best receivers on $raw_sources source(s) at full rate, $(field "$best_line" cpu_per_stream) cores per stream," \
    "$total Gbit/s aggregate = $(calc "round(100 * $total / $pairs_max, 1)") % of 8 iperf3 pairs ($pairs_max Gbit/s)" \
    "(goal >= 80 %); sender $(field "$best_line" sender_cpu) cores"
else
  echo "RESULT raw: not even one receiver kept full rate"
fi
# Which side limits one stream flat out: the frames the sender made are those
# that arrived plus those its queue dropped for the connection (lost_before)
# or the receiver dropped itself; a sender that makes what it is asked for is
# not the limit.
fast_seconds=$(field "$fast_line" seconds)
fast_made=$(calc "round(($(field "$fast_line" fps_mean) * $fast_seconds + $(field "$fast_line" lost_before)" \
  "+ $(field "$fast_line" dropped_inside)) / $fast_seconds, 1)")
fast_asked=$(field "$fast_line" nominal_fps)
if [ "$(calc "int($fast_made >= 0.95 * $fast_asked)")" = 1 ]; then
  limit="the connection and the receiver (the sender made $fast_made of $fast_asked fps asked)"
else
  limit="the sender (it made $fast_made of $fast_asked fps asked)"
fi
echo "RESULT raw single stream flat out: $(field "$fast_line" gbit_total) Gbit/s =" \
  "$(calc "round(100 * $(field "$fast_line" gbit_total) / $iperf_max, 1)") % of iperf3 ($iperf_max Gbit/s)," \
  "$(field "$fast_line" fps_mean) fps, receiver $(field "$fast_line" cpu_total) cores," \
  "sender $(field "$fast_line" sender_cpu) cores = $(calc "round($(field "$fast_line" sender_cpu) / $(field "$fast_line" cpu_total), 2)")x" \
  "the receiver's; limited by $limit"

echo "== (b) SpeedHQ 1920x1080 at 60 fps"
# Other load on the machine moves single figures by 10-20 %: every figure is
# measured BENCH_ROUNDS times, interleaved, and the least kept.
rounds=${BENCH_ROUNDS:-3}
# ms of CPU per frame from a figures line
per_frame() { calc "round(1000 * $(field "$1" cpu_total) / ($(field "$1" fps_mean) * $(field "$1" receivers)), 3)"; }
least() { if [ -z "$1" ]; then echo "$2"; else calc "min($1, $2)"; fi; }

start_source "Bench SHQ" --codec speedhq --size 1920x1080 --rate 60
paced_pid=$source_pid
# The same 120 frames sent as fast as one receiver takes them: flat out, like
# ffmpeg without -re.
start_source "Bench SHQ fast" --codec speedhq --size 1920x1080 --rate 1000 --loop 0.12
fast_pid=$source_pid

"$dump_bin" 1920x1080 60 2 "$work/speedhq.avi" | tee "$work/dump.out"
frames=$(( $(field "$(cat "$work/dump.out")" frames) * 5 ))
# ffmpeg_ms [-re]: CPU per frame of ffmpeg decoding the dump five times
ffmpeg_ms() {
  echo "+ ffmpeg -hide_banner -nostats -benchmark -threads 1 $* -stream_loop 4 -i speedhq.avi -f null -" >&2
  ffmpeg -hide_banner -nostats -benchmark -threads 1 "$@" -stream_loop 4 -i "$work/speedhq.avi" -f null - \
    2>"$work/ffmpeg.err" || { cat "$work/ffmpeg.err" >&2; exit 1; }
  local bench
  bench=$(grep '^bench: utime' "$work/ffmpeg.err")
  echo "$bench" >&2
  calc "round(1000 * ($(sed -E 's/.*utime=([0-9.]+)s.*/\1/' <<<"$bench") + $(sed -E 's/.*stime=([0-9.]+)s.*/\1/' <<<"$bench")) / $frames, 3)"
}

# The receive paths compared flat out, by the environment that selects them:
# our decoder (AVX2 where the CPU has it), libavcodec with its planes packed
# by AVX2, libavcodec with the plain (SSE2) packing, our decoder's plain C.
decoder_env() {
  case $1 in
  builtin) echo "" ;;
  libavcodec) echo "TAVO_NDI_SPEEDHQ_DECODER=libavcodec" ;;
  libavcodec-plain) echo "TAVO_NDI_SPEEDHQ_DECODER=libavcodec TAVO_NDI_SIMD=plain" ;;
  builtin-plain) echo "TAVO_NDI_SIMD=plain" ;;
  *) echo "unknown decoder $1" >&2; exit 2 ;;
  esac
}
decoders=${BENCH_SHQ_DECODERS:-builtin libavcodec libavcodec-plain builtin-plain}
declare -A decoder_name=([builtin]="built-in" [libavcodec]="libavcodec + AVX2 packing"
  [libavcodec-plain]="libavcodec + plain packing" [builtin-plain]="built-in, plain C")

declare -A ours_by_n ours_fast
ffmpeg_fast= ffmpeg_paced=
for round in $(seq "$rounds"); do
  echo "-- round $round of $rounds"
  for n in ${BENCH_SHQ_RECEIVERS:-1 4}; do
    line=$("$receive_bin" --name "Bench SHQ" --receivers "$n" --seconds "$seconds" --sender-pid "$paced_pid")
    echo "$line"
    ms=$(per_frame "$line")
    echo "ours at 60 fps, $n receivers: $ms ms CPU per frame (receive, decode, pack to UYVY)"
    ours_by_n[$n]=$(least "${ours_by_n[$n]:-}" "$ms")
  done
  for decoder in $decoders; do
    # shellcheck disable=SC2046 # the assignments are words of their own
    line=$(env $(decoder_env "$decoder") "$receive_bin" --name "Bench SHQ fast" --receivers 1 --seconds "$seconds" \
      --sender-pid "$fast_pid")
    echo "$line"
    ms=$(per_frame "$line")
    echo "ours flat out, 1 receiver, ${decoder_name[$decoder]}: $ms ms CPU per frame"
    ours_fast[$decoder]=$(least "${ours_fast[$decoder]:-}" "$ms")
  done
  ms=$(ffmpeg_ms)
  echo "ffmpeg decode alone, flat out: $ms ms CPU per frame ($frames frames)"
  ffmpeg_fast=$(least "$ffmpeg_fast" "$ms")
  ms=$(ffmpeg_ms -re)
  echo "ffmpeg decode alone, at 60 fps (-re): $ms ms CPU per frame"
  ffmpeg_paced=$(least "$ffmpeg_paced" "$ms")
done

ratio() { calc "round($1 / $2, 3)"; }
figures=
for decoder in $decoders; do
  figures="$figures${figures:+; }${decoder_name[$decoder]} ${ours_fast[$decoder]} ms = $(ratio "${ours_fast[$decoder]}" "$ffmpeg_fast")x"
done
echo "RESULT speedhq decoders flat out, CPU per received and decoded frame vs ffmpeg -threads 1 ($ffmpeg_fast ms):" \
  "$figures (goal for the built-in: <= 0.8x; least of $rounds rounds)"
for n in $(printf '%s\n' "${!ours_by_n[@]}" | sort -n); do
  echo "RESULT speedhq at 60 fps, $n receivers: ours ${ours_by_n[$n]} ms vs ffmpeg -re $ffmpeg_paced ms =" \
    "$(ratio "${ours_by_n[$n]}" "$ffmpeg_paced")x; vs ffmpeg flat out $(ratio "${ours_by_n[$n]}" "$ffmpeg_fast")x" \
    "(goal <= 0.8x; least of $rounds rounds)"
done
