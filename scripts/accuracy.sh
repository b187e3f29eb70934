#!/usr/bin/env bash
# The accuracy suite: every fault scenario run long on the test network, the
# scale figures, and docs/accuracy.md rewritten from them. Takes about ten
# minutes; run it on a quiet machine (its figures are measured times).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
ctest -C Accuracy -L accuracy --output-on-failure --timeout 3600 "$@"
