#!/bin/sh
# The runtime's tests under the sanitizers: ThreadSanitizer (data races,
# build-tsan/) and AddressSanitizer with UBSan (use after free, overflows,
# undefined behaviour; build-asan/). Builds only the runtime and these tests,
# then runs them; any report fails the run.
#   tests/runtime/sanitizers.sh [tsan] [asan]   (default: both)
# Takes several minutes per sanitizer; TAVO_SANITIZE_JOBS sets the build's -j.
set -eu
cd "$(dirname "$0")/../.."
tests="handles|discovery_finder|discovery_parsers|stream_tests|malformed_tests|loader"
targets="handles_test discovery_finder_test discovery_announcer discovery_parsers_test stream_tests
  stream_test_sender stream_test_receiver cclient_receive malformed_tests loader_test loader_probe
  loader_partial_ndi tavo_ndi"
status=0
for kind in "${@:-tsan asan}"; do
  for sanitizer in $kind; do
    case $sanitizer in
    tsan) value=thread ;;
    asan) value=ON ;;
    *) echo "unknown sanitizer $sanitizer (tsan, asan)" >&2; exit 2 ;;
    esac
    dir=build-$sanitizer
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_SANITIZE=$value >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "${TAVO_SANITIZE_JOBS:-8}" --target $targets
    echo "== $sanitizer"
    if ! (cd "$dir" &&
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../tests/runtime/tsan.supp" \
        ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
        ctest -j 4 --output-on-failure --timeout 1800 -R "^($tests)\$"); then
      status=1
    fi
  done
done
exit $status
