#!/usr/bin/env bash
# Redraws resources/images/* and resources/icons/tavo.png with our own
# generator (a small Qt program). The outputs are committed; run this only
# after changing drawartwork.cpp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
c++ -std=c++17 -O1 -fPIC -o "$build/drawartwork" "$here/drawartwork.cpp" $(pkg-config --cflags --libs Qt5Gui)
mkdir -p "$here/../icons"
"$build/drawartwork" "$here/../font/KumbhSans-Bold.ttf" "$here/../images"
ls -l "$here/../images" "$here/../icons"
