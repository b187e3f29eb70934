#!/usr/bin/env bash
# Installs the run and build packages and builds everything into build/
# (Release).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${TAVO_BUILD_TYPE:-Release}" >/dev/null
cmake --build build
