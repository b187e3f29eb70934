#!/usr/bin/env bash
# tavo-monitor for half an hour against 8 sources (RSS and CPU each minute, a
# scrape every 5 s), and the time of a scrape of 64 sources. In a network
# namespace of its own. Figures, not a test (README.md).
#   bench/soak.sh [BUILD_DIR] [MINUTES] [SOURCES] [SCRAPE_SOURCES]   # default build 30 8 64
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tests/run-isolated.sh python3 bench/soak.py "$build/bin/tavo-monitor" "$build/bin/tavo-source" "${2:-30}" \
  "${3:-8}" "${4:-64}" "$work"
