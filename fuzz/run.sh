#!/bin/sh
# Builds the fuzzers with clang under ASan and UBSan and runs each for a set
# time, all at once, starting from the saved corpus fuzz/corpus/TARGET (read,
# not changed). Crashing inputs land in fuzz/crashes/TARGET, where the main
# build's tests replay them (tests/runtime/fuzz.cmake). With --update-corpus
# the saved corpus is then replaced by the merged inputs that add coverage.
#   fuzz/run.sh [--update-corpus] [SECONDS [TARGET...]]
#                                        default: 600 seconds, every target
# Environment: TAVO_FUZZ_BUILD (build folder, default build-fuzz),
# TAVO_FUZZ_JOBS (processes per target, default 2).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${TAVO_FUZZ_BUILD:-$here/../build-fuzz}
update_corpus=
if [ "${1:-}" = --update-corpus ]; then
  update_corpus=1
  shift
fi
seconds=${1:-600}
[ $# -gt 0 ] && shift
jobs=${TAVO_FUZZ_JOBS:-2}

command -v clang++ >/dev/null || { echo "fuzz/run.sh needs clang++ (and libclang-rt-14-dev)" >&2; exit 2; }
CXX=clang++ cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" >/dev/null

targets=$*
if [ -z "$targets" ]; then
  for fuzzer in "$build"/*_fuzz; do
    targets="$targets $(basename "$fuzzer" _fuzz)"
  done
fi

"$build/make_seeds" "$build/seeds"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in $targets; do
  mkdir -p "$build/work/$target" "$build/seeds/$target" "$here/crashes/$target"
  # -fork with -ignore_crashes: keep fuzzing after a crash for the whole time.
  "$build/${target}_fuzz" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$here/crashes/$target/" \
    "$build/work/$target" $([ -d "$here/corpus/$target" ] && echo "$here/corpus/$target") "$build/seeds/$target" \
    >"$build/$target.log" 2>&1 &
  echo "fuzzing $target for $seconds s (log: $build/$target.log)"
done
wait

status=0
for target in $targets; do
  if [ -n "$update_corpus" ]; then
    # Keep the saved corpus small: only inputs that add coverage.
    rm -rf "$build/merged/$target" && mkdir -p "$build/merged/$target" "$here/corpus/$target"
    "$build/${target}_fuzz" -merge=1 -max_len=16384 "$build/merged/$target" \
      "$here/corpus/$target" "$build/seeds/$target" "$build/work/$target" >"$build/$target.merge.log" 2>&1
    rm -f "$here/corpus/$target"/*
    cp "$build/merged/$target"/* "$here/corpus/$target"/
  fi
  stats=$(grep -E '^#[0-9]+: cov: ' "$build/$target.log" | tail -n 1 | sed 's/ dft_time.*//')
  crashes=$(find "$here/crashes/$target" -type f | wc -l)
  echo "$target: $stats; saved corpus $(ls "$here/corpus/$target" 2>/dev/null | wc -l) inputs, new $(ls "$build/work/$target" | wc -l); saved crashes: $crashes"
  [ "$crashes" -eq 0 ] || status=1
done
exit $status
