#!/usr/bin/env bash
# Set-up (run, build and test packages), build and every test: the command CI
# runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run build test
scripts/build.sh
cd build
ctest --output-on-failure --timeout 600 -j "${TAVO_TEST_JOBS:-4}" "$@"
