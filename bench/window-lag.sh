#!/usr/bin/env bash
# The window's event-loop lag during a receive test: 8 receivers x 60 fps for
# a minute by default, on an Xvfb display, in a network namespace of its own.
#   bench/window-lag.sh [BUILD_DIR] [RECEIVERS] [SECONDS] [WxH] [single|multiple-stop]
# multiple-stop: RECEIVERS sources in a MULTIPLE test that STOP ends after
# SECONDS, with the lag from STOP until TEST is back.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home exec xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb \
  tests/run-isolated.sh "$build/bench/tavo-bench-window-lag" "$build/bin/tavo-source" "${2:-8}" "${3:-60}" \
  "${4:-1920x1080}" "${5:-single}"
