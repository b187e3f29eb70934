#!/usr/bin/env bash
# Set-up, build, then the main job: local test sources and the Tavo window
# receiving them. The sources end when the window closes.
#   TAVO_RUN_SOURCES  test sources to start (default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

pids=()
cleanup() { [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true; }
trap cleanup EXIT INT TERM

build/bin/tavo-source --name "Tavo Test" --count "${TAVO_RUN_SOURCES:-2}" &
pids+=($!)
build/bin/tavo-source --name "Tavo Test 25p" --rate 25/1 --size 1280x720 &
pids+=($!)

build/bin/KorvaneNDITavo "$@"
