#!/usr/bin/env bash
# Rebuilds KumbhSans-Bold.ttf and OFL.txt from the npm package
# @fontsource/kumbh-sans (SIL Open Font License 1.1): its Bold (700) latin
# WOFF file, unwrapped to a plain TrueType file with Debian's python3-fonttools.
# Needs npm and /usr/bin/python3 with fontTools; the outputs are committed, so
# the build never runs this.
set -euo pipefail

version=${1:-5.3.0}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work"
npm pack --silent "@fontsource/kumbh-sans@$version" >/dev/null
tar xzf fontsource-kumbh-sans-*.tgz

/usr/bin/python3 - package/files/kumbh-sans-latin-700-normal.woff "$here/KumbhSans-Bold.ttf" <<'PY'
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
font.flavor = None  # WOFF -> plain sfnt
font.save(sys.argv[2])
names = {r.nameID: r.toUnicode() for r in font["name"].names if r.platformID == 3}
print("wrote", sys.argv[2], "family:", names.get(1), "style:", names.get(2))
PY
cp package/LICENSE "$here/OFL.txt"
