#!/usr/bin/env python3
"""tavo-monitor's rotated records against real tavo-source processes.

  monitor_records.py MONITOR SOURCE REPORT WORKDIR

Run inside tests/run-isolated.sh. Two sources, periods of 3 s:
- stopped by SIGTERM in its third period, the monitor leaves three complete
  records and summaries per source, the last one closed at the stop;
- killed by SIGKILL in its second period, it leaves only complete files: the
  first period's records and summaries, and the second's recording files
  with the rows so far, which read as records too.
Waits for files, never for fixed times. Exit status 0 when every check held.
"""

import glob
import json
import os
import signal
import subprocess
import sys
import time

PERIOD_MS = 3000  # a busy machine's freeze (about 1.5 s) stays within one period
SOURCES = 2
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    raise SystemExit("monitor_records.py: gave up waiting for " + what)


def summaries(folder):
    return sorted(glob.glob(os.path.join(folder, "*.json")))


def start_monitor(monitor, folder):
    return subprocess.Popen([monitor, "--all", "--listen", "127.0.0.1:0", "--record-dir", folder,
                             "--rotate", str(PERIOD_MS // 1000)])


def read_summary(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def check_complete(report, record):
    """A record tavo-report reads (exit 0 or 2; 1 is a malformed record)."""
    status = subprocess.call([report, record], stdout=subprocess.DEVNULL)
    check(status in (0, 2), "%s is not a complete record (tavo-report exit %d)" % (record, status))


def run_stopped(monitor, report, folder):
    process = start_monitor(monitor, folder)
    # Two periods closed: two summaries per source; the third has begun.
    wait_for(lambda: len(summaries(folder)) >= 2 * SOURCES, 60, "two rotations")
    process.send_signal(signal.SIGTERM)
    check(process.wait(30) == 0, "the monitor did not end with status 0 on SIGTERM")

    by_source = {}
    for path in summaries(folder):
        s = read_summary(path)
        record = os.path.join(folder, s["record"])
        check(os.path.exists(record), "no record beside " + path)
        check_complete(report, record)
        check(s["mode"] == "monitor", "%s: mode %s" % (path, s["mode"]))
        check(len(s["receivers"]) == 1, "%s: one source per record" % path)
        by_source.setdefault(s["receivers"][0]["source"], []).append(s)
    records = glob.glob(os.path.join(folder, "*.csv"))
    check(not [r for r in records if r.endswith(".recording.csv")], "a recording left after the stop")
    check(len(records) == len(summaries(folder)), "a record without summary")
    check(len(by_source) == SOURCES, "records of %d sources, not %d" % (len(by_source), SOURCES))
    for name, periods in by_source.items():
        check(len(periods) == 3, "%s: %d records, not 3" % (name, len(periods)))
        periods.sort(key=lambda s: s["start"])
        ran = [s["actualLengthMs"] for s in periods]
        check([s["plannedLengthMs"] for s in periods] == [PERIOD_MS] * 3, "%s: a period not planned as such" % name)
        check([s["endReason"] for s in periods] == ["timer", "timer", "interrupted"], "%s: the periods' ends" % name)
        check(ran[:2] == [PERIOD_MS] * 2, "%s: the rotated periods last %s ms" % (name, ran[:2]))
        check(0 <= ran[2] < PERIOD_MS, "%s: the period closed at the stop lasts %d ms" % (name, ran[2]))
        check(periods[1]["receivers"][0]["frames"] > 0, "%s: a whole period without frames" % name)
        for s in periods:
            check(s["receivers"][0]["endTimeMs"] == s["actualLengthMs"], "%s: the receiver's end is not the period's" % name)
        with open(os.path.join(folder, periods[-1]["record"]), encoding="utf-8") as f:
            times = [int(line.split(",")[-4]) for line in f.read().splitlines()[1:]]
        check(all(0 <= t < ran[2] for t in times), "%s: a row outside its period" % name)


def rows_in(path):
    with open(path, encoding="utf-8") as f:
        return len(f.read().splitlines()) - 1


def run_killed(monitor, report, folder):
    process = start_monitor(monitor, folder)
    wait_for(lambda: len(summaries(folder)) >= SOURCES, 60, "the first rotation")
    recording = lambda: glob.glob(os.path.join(folder, "*.recording.csv"))
    # The second period's rows on their way to disk.
    wait_for(lambda: len(recording()) == SOURCES and all(rows_in(r) > 0 for r in recording()), 60,
             "the second period's rows")
    process.send_signal(signal.SIGKILL)
    process.wait(30)
    names = sorted(os.listdir(folder))
    check(all(n.endswith(".csv") or n.endswith(".json") for n in names), "files left half-written: %s" % names)
    check(len([n for n in names if n.endswith(".json")]) == SOURCES, "the first period's summaries are gone")
    for n in names:
        if n.endswith(".json"):
            read_summary(os.path.join(folder, n))
        elif n.endswith(".recording.csv"):
            check(rows_in(os.path.join(folder, n)) > 0, "%s lost its rows" % n)
    # The first period's records, and the second's rows so far, read as records.
    for n in names:
        if n.endswith(".csv"):
            check_complete(report, os.path.join(folder, n))


def main():
    monitor, source, report, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    for folder in ("stopped", "killed"):
        for path in glob.glob(os.path.join(work, folder, "*")):
            os.remove(path)
    sources = subprocess.Popen([source, "--name", "rot", "--count", str(SOURCES), "--size", "160x90", "--rate",
                                "30"], stdout=subprocess.DEVNULL)
    try:
        run_stopped(monitor, report, os.path.join(work, "stopped"))
        run_killed(monitor, report, os.path.join(work, "killed"))
    finally:
        sources.send_signal(signal.SIGTERM)
        sources.wait(30)
    if failures:
        sys.exit(1)
    print("monitor_records.py: every check held")


if __name__ == "__main__":
    main()
