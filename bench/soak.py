#!/usr/bin/env python3
"""tavo-monitor over a long run, and the cost of a scrape of many sources.

  soak.py MONITOR SOURCE MINUTES SOURCES SCRAPE_SOURCES WORKDIR

Run inside tests/run-isolated.sh (bench/soak.sh). Part 1: SOURCES sources
(tavo-source, BENCH_SIZE at BENCH_RATE), the monitor on all of them with
records rotated every BENCH_ROTATE, scraped every 5 s for MINUTES minutes;
once a minute its RSS and CPU time. Part 2: SCRAPE_SOURCES small sources and
a fresh monitor: the time of 200 scrapes once every source is up. Figures,
not a test: prints key=value lines.
"""

import os
import re
import signal
import statistics
import subprocess
import sys
import threading
import time
import urllib.request

TICK = os.sysconf("SC_CLK_TCK")


def proc(pid):
    """(RSS in KiB, CPU seconds user + system) of a process."""
    with open("/proc/%d/status" % pid) as f:
        rss = int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return rss, (int(fields[11]) + int(fields[12])) / TICK


def start_monitor(monitor, args):
    p = subprocess.Popen([monitor, "--all", "--listen", "127.0.0.1:0"] + args, stderr=subprocess.PIPE, text=True)
    for line in p.stderr:
        m = re.search(r"serving (http://\S+)", line)
        if m:
            # Its log from here on is read and dropped: a full pipe would hold it up.
            threading.Thread(target=lambda: [None for _ in p.stderr], daemon=True).start()
            return p, m.group(1)
    raise SystemExit("soak.py: the monitor did not start")


def scrape(url):
    t0 = time.perf_counter()
    with urllib.request.urlopen(url, timeout=30) as answer:
        body = answer.read().decode()
    return time.perf_counter() - t0, body


def up_count(body):
    return sum(1 for line in body.splitlines() if line.startswith("tavo_source_up{") and line.endswith(" 1"))


def wait_up(url, count, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if up_count(scrape(url)[1]) >= count:
            return
        time.sleep(0.5)
    raise SystemExit("soak.py: not all %d sources came up" % count)


def stop(p):
    p.send_signal(signal.SIGTERM)
    p.wait(60)


def soak(monitor, source, minutes, count, work):
    size = os.environ.get("BENCH_SIZE", "1920x1080")
    rate = os.environ.get("BENCH_RATE", "60000/1001")
    rotate = os.environ.get("BENCH_ROTATE", "10m")
    sources = subprocess.Popen([source, "--name", "soak", "--count", str(count), "--size", size, "--rate", rate],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    records = os.path.join(work, "records")
    os.makedirs(records, exist_ok=True)
    p, url = start_monitor(monitor, ["--record-dir", records, "--rotate", rotate])
    wait_up(url, count)
    print("soak_sources=%d size=%s rate=%s rotate=%s minutes=%d" % (count, size, rate, rotate, minutes))
    start = time.monotonic()
    samples = [(0.0,) + proc(p.pid)]
    scrapes = []
    next_scrape = start
    while time.monotonic() - start < minutes * 60:
        now = time.monotonic()
        if now >= next_scrape:
            scrapes.append(scrape(url)[0])
            next_scrape += 5
        if now - start >= len(samples) * 60:
            rss, cpu = proc(p.pid)
            samples.append((now - start, rss, cpu))
            print("minute=%d rss_kib=%d cpu_s=%.1f" % (len(samples) - 1, rss, cpu), flush=True)
        time.sleep(0.2)
    samples.append((time.monotonic() - start,) + proc(p.pid))
    _, body = scrape(url)
    stop(p)
    stop(sources)
    # Growth over the second half: the first minutes fill the runtime's frame
    # pools and the allocator's arenas (a frame pool grows when the machine
    # falls behind for a moment), and a leak goes on growing after them.
    base = samples[len(samples) // 2]
    last = samples[-1]
    hours = (last[0] - base[0]) / 3600
    growth = (last[1] - base[1]) / hours / 1024 if hours > 0 else 0
    cpu = (last[2] - samples[0][2]) / (last[0] - samples[0][0])
    frames = sum(float(l.split()[-1]) for l in body.splitlines() if l.startswith("tavo_frames_received_total{"))
    print("rss_first_minute_mib=%.1f rss_half_mib=%.1f rss_end_mib=%.1f rss_growth_mib_per_hour=%.2f" %
          (samples[min(1, len(samples) - 1)][1] / 1024, base[1] / 1024, last[1] / 1024, growth))
    print("cpu_cores=%.3f cpu_per_source_percent=%.2f" % (cpu, 100 * cpu / count))
    print("scrapes=%d scrape_ms_median=%.2f scrape_ms_max=%.2f frames_received=%d" %
          (len(scrapes), 1000 * statistics.median(scrapes), 1000 * max(scrapes), frames))


def scrape_cost(monitor, source, count):
    sources = subprocess.Popen([source, "--name", "many", "--count", str(count), "--size", "160x90", "--rate",
                                "60000/1001"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p, url = start_monitor(monitor, [])
    wait_up(url, count)
    times = []
    size = 0
    for _ in range(200):
        t, body = scrape(url)
        times.append(t)
        size = len(body)
        time.sleep(0.05)
    times.sort()
    served = {m.group(1): float(m.group(2)) for m in
              re.finditer(r'exposer_request_latencies\{quantile="([0-9.]+)"\} (\S+)', body)}
    print("scrape_sources=%d scrape_bytes=%d scrape_ms_median=%.2f scrape_ms_p99=%.2f scrape_ms_max=%.2f" %
          (count, size, 1000 * times[len(times) // 2], 1000 * times[int(len(times) * 0.99)], 1000 * times[-1]))
    print("served_us_p50=%s served_us_p99=%s" % (served.get("0.5"), served.get("0.99")))
    stop(p)
    stop(sources)


def main():
    monitor, source, minutes, count, many, work = sys.argv[1:7]
    os.makedirs(work, exist_ok=True)
    scrape_cost(monitor, source, int(many))
    if int(minutes) > 0:
        soak(monitor, source, int(minutes), int(count), work)


if __name__ == "__main__":
    main()
