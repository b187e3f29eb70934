#!/bin/sh
# Opens tavo-report's HTML page in headless Chromium, as a person's browser
# would, and keeps a screenshot: the page must load and draw without anything
# from the network (the test runs with loopback only).
#   render_report.sh TAVO_REPORT OUT_DIR
set -eu
report=$1 out=$2
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "no chromium: skipped"; exit 77; }
mkdir -p "$out"
# Two receivers of a 60 fps source for 20 s; the second misses half a second.
awk 'BEGIN {
  print "NDI Source Name, Frame Width, Frame Height, Default FPS, Time(ms), Receiver Index, Received FPS, Received Frame Length"
  for (r = 1; r <= 2; r++) {
    prev = -1
    for (k = 0; k < 1200; k++) {
      t = int(150 + k * 1000 / 60)
      if (r == 2 && t >= 8000 && t < 8500) continue
      gap = prev < 0 ? 0 : t - prev
      fps = (r == 2 && t >= 8500 && t < 9500) ? 30 : 60
      printf "Studio (Cam 1),1920,1080,60,%d,%d,%g,%d\n", t, r, fps, gap
      prev = t
    }
  }
}' >"$out/tavo_fixture.csv"
set +e
"$report" "$out/tavo_fixture.csv" -o "$out/report.html" --force # the last run's page
status=$?
set -e
[ "$status" -eq 2 ] || { echo "tavo-report exited $status"; exit 1; }
root=
[ "$(id -u)" -eq 0 ] && root=--no-sandbox
rm -f "$out/report.png"
timeout 120 "$browser" --headless $root --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$out/profile" --window-size=1100,1400 \
  --screenshot="$out/report.png" "file://$out/report.html" >"$out/chromium.log" 2>&1 || true
size=$(stat -c %s "$out/report.png" 2>/dev/null || echo 0)
[ "$size" -gt 20000 ] || { echo "no screenshot (see $out/chromium.log)"; exit 1; }
echo "screenshot: $out/report.png"
