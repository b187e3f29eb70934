#!/usr/bin/env python3
"""How far the figures of a test record are the truth.

Runs inside tests/net/hosts.sh (hosts h1..hN on one bridge). Each scenario
runs tavo-source --truth on h1 (with its own faults, or with a fault on the
network) and the headless `KorvaneNDITavo -test` on h2, with the stall probe
beside them, and compares the record with what the sender says it sent.

  accuracy.py PROGRAMS --short          the default suite's version: checks
                                        only what a slow machine cannot break
  accuracy.py PROGRAMS --write FILE     the accuracy suite: long runs, the
                                        scale figures, FILE rewritten

PROGRAMS: --tavo, --source, --probe, --finder with the paths of
KorvaneNDITavo, tavo-source, stallprobe and discovery_probe (CMake gives them).

Exit status 0 when every check held, 1 otherwise, 77 when the network cannot
be built here. See docs/accuracy.md for what is compared and why.
"""

import argparse
import csv
import datetime
import glob
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # accuracy_doc stays a plain file beside us

SKIP = 77
SOURCE_HOST = "h1"
TEST_HOST = "h2"
SOURCE_NAME = "acc"


# ---------------------------------------------------------------- files


class Truth:
    """What tavo-source --truth wrote about source 0: frames sent,
    connections and the frames their queues dropped."""

    def __init__(self, path):
        self.start_ns = None
        self.frames = []  # (sequence, slot, due_ns, send_ns, rate_n, rate_d)
        self.connections = []  # (connection, first_sequence)
        self.queue_drops = {}  # connection -> set of sequences
        with open(path, encoding="utf-8") as f:
            for line in f:
                part = line.split()
                if not part or part[0].startswith("#") or part[1] != "0":
                    continue
                kind = part[0]
                if kind == "start":
                    self.start_ns = int(part[2])
                elif kind == "frame":
                    n, d = part[6].split("/")
                    self.frames.append((int(part[2]), int(part[3]), int(part[4]), int(part[5]), int(n), int(d)))
                elif kind == "connection":
                    self.connections.append((int(part[2]), int(part[3])))
                elif kind == "queue-drop":
                    self.queue_drops.setdefault(int(part[2]), set()).add(int(part[3]))

    def delivered(self):
        """The frames the first connection was given, in order."""
        if not self.connections:
            return []
        connection, first = self.connections[0]
        dropped = self.queue_drops.get(connection, set())
        return [f for f in self.frames if f[0] >= first and f[0] not in dropped]


def read_record(path):
    """Rows of receiver 1: (time_ms, fps, frame_length_ms, default_fps)."""
    rows = []
    with open(path, encoding="utf-8") as f:
        reader = csv.reader(f)
        next(reader, None)
        for r in reader:
            if len(r) < 8 or r[5] != "1":
                continue
            rows.append((int(r[4]), float(r[6]), int(r[7]), float(r[3])))
    return rows


def read_counted(record_path):
    """The summary's own count for receiver 1 (the `counted` object), or None."""
    path = record_path[: -len(".csv")] + ".json"
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        summary = json.load(f)
    for receiver in summary.get("receivers", []):
        if receiver.get("receiver") == 1:
            return receiver.get("counted")
    return None


def counted_against_truth(truth, counted):
    """The receiver's own count against the truth over the same frames: from
    its connection's first frame to the last frame it counted. Figures
    (counted, truth) and the failed checks."""
    out = {"failures": []}
    if not counted or counted.get("method") != "sender numbers" or not truth.connections:
        return out
    connection, first_sequence = truth.connections[0]
    numbered = counted["frames"] + counted["lost"] + counted["droppedInside"]
    last_sequence = first_sequence + numbered - 1
    slots = {f[0]: f[1] for f in truth.frames}
    if numbered <= 0 or first_sequence not in slots or last_sequence not in slots:
        out["failures"].append("the count names frames the truth does not have (%d from %d)" % (
            numbered, first_sequence))
        return out
    drops = truth.queue_drops.get(connection, set())
    lost = sum(1 for s in drops if first_sequence <= s <= last_sequence)
    due = slots[last_sequence] - slots[first_sequence] + 1
    out["counted_lost"] = (counted["lost"], lost)
    out["counted_not_sent"] = (counted["notSent"], due - numbered)
    out["counted_due"] = (counted["due"], due)
    out["counted_inside"] = counted["droppedInside"]
    # The sender's numbers cannot be wrong however slow the machine is.
    if counted["lost"] != lost:
        out["failures"].append("counted %d frames lost before the receiver, the truth %d" % (counted["lost"], lost))
    return out


def read_probe(path):
    gaps = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                part = line.split()
                if part and part[0] == "gap":
                    gaps.append((int(part[1]), int(part[2])))
    return gaps


# ---------------------------------------------------------------- comparison


def window_fps(times_ms, nominal):
    """The receiver's sliding window applied to exact arrival times: at most
    one removal per frame, `nominal` (integer quotient) entries when full,
    frame intervals per second of window length; 0 without an interval."""
    out = []
    window = []
    for t, fps_nominal in zip(times_ms, nominal):
        window.append(t)
        if len(window) > fps_nominal and len(window) > 1:
            window.pop(0)
        span = t - window[0]
        out.append((len(window) - 1) * 1000.0 / span if span > 0 else 0.0)
    return out


def percentile(values, p):
    if not values:
        return 0.0
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100.0 * (len(s) - 1))))]


def compare(truth, rows, probe_gaps, scenario, wire=None):
    """The record against the truth (and, given `wire`, the arrival of each
    frame on the receiver's link: sequence -> ns). Returns a dict of figures,
    the list of injected faults with where the record shows them, and the
    failed checks (those a slow machine cannot cause)."""
    result = {"rows": len(rows), "faults": [], "failures": []}
    frames = truth.delivered()
    result["delivered"] = len(frames)
    if not rows:
        result["failures"].append("the record has no rows")
        return result
    if not frames:
        result["failures"].append("the truth has no frames for the receiver")
        return result
    if len(rows) > len(frames):
        result["failures"].append(
            "the record has %d rows, the truth only %d frames for this receiver" % (len(rows), len(frames)))
        rows = rows[: len(frames)]
    all_frames = frames
    frames = frames[: len(rows)]
    send_ms = [(f[3] - truth.start_ns) / 1e6 for f in frames]
    periods = [1000.0 * f[5] / f[4] for f in frames]
    nominal = [f[4] // f[5] for f in frames]
    t = [r[0] for r in rows]

    # Record times are ms since the receiver's loop started: the offset to the
    # truth's clock is where no frame arrives before it was sent.
    offset = max(s - x for s, x in zip(send_ms, t))
    arrival = [x + offset for x in t]
    # Frames sent before the record's last arrival: the record's rows, plus
    # those still on their way.
    result["delivered"] = sum(1 for f in all_frames if (f[3] - truth.start_ns) / 1e6 <= arrival[-1])

    gaps_ms = [((a - truth.start_ns) / 1e6, (b - truth.start_ns) / 1e6) for a, b in probe_gaps]
    result["probe_gaps"] = len(gaps_ms)
    result["probe_gap_ms"] = sum(b - a for a, b in gaps_ms)

    def stalled(lo, hi):
        return any(a < hi + 5 and b > lo - 5 for a, b in gaps_ms)

    # Frame Length: each row's against the truth's interval between the same frames.
    length_errors = []
    excluded = 0
    for k in range(1, len(rows)):
        if stalled(arrival[k - 1], arrival[k]):
            excluded += 1
            continue
        length_errors.append(rows[k][2] - (send_ms[k] - send_ms[k - 1]))
    result["excluded_rows"] = excluded
    # Frame Length against when the frames arrived on the receiver's link.
    if wire:
        arrival_errors = []
        for k in range(1, len(rows)):
            a, b = wire.get(frames[k - 1][0]), wire.get(frames[k][0])
            if a is None or b is None or stalled(arrival[k - 1], arrival[k]):
                continue
            arrival_errors.append(abs(rows[k][2] - (b - a) / 1e6))
        if arrival_errors:
            result["arrival_within_1ms"] = sum(1 for e in arrival_errors if e <= 1.0) / len(arrival_errors)
            result["arrival_p99_ms"] = percentile(arrival_errors, 99)
            result["arrival_max_ms"] = max(arrival_errors)
    if length_errors:
        abs_errors = [abs(e) for e in length_errors]
        result["length_within_1ms"] = sum(1 for e in abs_errors if e <= 1.0) / len(abs_errors)
        result["length_p99_ms"] = percentile(abs_errors, 99)
        result["length_max_ms"] = max(abs_errors)
        result["length_mean_ms"] = statistics.mean(length_errors)

    # Received FPS: each row's against the window applied to the truth, from
    # the first full window on.
    expected = window_fps(send_ms, nominal)
    first_full = next((k for k in range(len(rows)) if k + 1 >= nominal[k]), len(rows))
    fps_errors = []
    for k in range(max(1, first_full), len(rows)):
        window_start = max(0, k - nominal[k] + 1)
        if stalled(arrival[window_start], arrival[k]) or expected[k] <= 0:
            continue
        fps_errors.append((rows[k][1] - expected[k]) / expected[k])
    if fps_errors:
        result["fps_row_p99"] = percentile([abs(e) for e in fps_errors], 99)
        result["fps_row_max"] = max(abs(e) for e in fps_errors)
    steady = range(first_full, len(rows))
    if len(steady) > 1:
        measured_mean = statistics.mean(rows[k][1] for k in steady)
        expected_mean = statistics.mean(expected[k] for k in steady)
        result["fps_mean_measured"] = measured_mean
        result["fps_mean_truth"] = expected_mean
        result["fps_mean_error"] = (measured_mean - expected_mean) / expected_mean
    if len(steady) > 0:
        result["fps_max"] = max(rows[k][1] for k in steady)
    # After a change of nominal rate: how long the column takes to come
    # within 1 % of the new rate and stay there.
    change = next((k for k in range(1, len(rows)) if nominal[k] != nominal[k - 1]), None)
    if change is not None:
        new_rate = frames[change][4] / frames[change][5]
        settled = None
        for k in range(change, len(rows)):
            if abs(rows[k][1] - new_rate) > 0.01 * new_rate:
                settled = None
            elif settled is None:
                settled = k
        if settled is not None:
            result["settle_s"] = (t[settled] - t[change]) / 1000.0
    span_ms = t[-1] - t[0]
    truth_span_ms = send_ms[-1] - send_ms[0]
    if span_ms > 0 and truth_span_ms > 0:
        result["rate_measured"] = (len(rows) - 1) * 1000.0 / span_ms
        result["rate_truth"] = (len(rows) - 1) * 1000.0 / truth_span_ms
        result["rate_error"] = result["rate_measured"] / result["rate_truth"] - 1
    result["first_fps"] = [round(r[1], 2) for r in rows[:3]]
    result["default_fps"] = rows[0][3]

    # Gaps the sender made (drops, stalls, a queue that dropped): each must
    # show where the truth puts it, as a Frame Length past the midpoint
    # between one period and the gap. Without network faults, no other row
    # may show such a gap unless the machine stalled.
    truth_gap_rows = set()
    for k in range(1, len(rows)):
        interval = send_ms[k] - send_ms[k - 1]
        if interval > 1.9 * periods[k]:  # a whole frame missing, beyond any jitter
            truth_gap_rows.add(k)
            threshold = (interval + periods[k]) / 2
            shown = rows[k][2]
            fault = {"kind": "sender gap", "at_ms": round(send_ms[k - 1]), "truth_ms": round(interval, 1),
                     "record_ms": shown, "found": shown >= threshold}
            if stalled(arrival[k - 1] - interval, arrival[k]) or not scenario.get("quiet", True):
                # The machine stalled there, or the network moves arrivals
                # (a queue's drops follow a backlog): shown, not judged.
                fault["judged"] = False
            result["faults"].append(fault)
    for fault in scenario.get("network_faults", []):
        lo, hi = fault["from_ms"], fault["to_ms"]
        shown = [rows[k][2] for k in range(1, len(rows)) if arrival[k - 1] <= lo + 50 and arrival[k] >= hi - 50]
        best = max(shown) if shown else 0
        result["faults"].append({"kind": fault["kind"], "at_ms": round(lo), "truth_ms": round(hi - lo),
                                 "record_ms": best, "found": best >= (hi - lo) / 2})
    if scenario.get("quiet", True):
        phantoms = []
        for k in range(1, len(rows)):
            if k in truth_gap_rows or stalled(arrival[k - 1], arrival[k]):
                continue
            interval = send_ms[k] - send_ms[k - 1]
            if rows[k][2] > interval + scenario.get("phantom_slack_ms", 100):
                phantoms.append((t[k], rows[k][2], round(interval, 1)))
        result["phantom_gaps"] = len(phantoms)
        if phantoms:
            result["failures"].append("gaps the truth does not have (time, ms, truth ms): %s" % phantoms[:5])
    for fault in result["faults"]:
        if not fault["found"] and fault.get("judged", True):
            result["failures"].append("%s at %d ms (%d ms) not found in the record (largest there: %d ms)" % (
                fault["kind"], fault["at_ms"], fault["truth_ms"], fault["record_ms"]))
    missing = scenario.get("expect_fault_kinds", [])
    for kind in missing:
        if not any(f["kind"] == kind for f in result["faults"]):
            result["failures"].append("the truth has no %s inside the record" % kind)
    return result


# ---------------------------------------------------------------- running


class Programs:
    def __init__(self, options):
        here = os.path.dirname(os.path.abspath(__file__))
        self.faults = os.path.join(here, "faults")
        self.hosts = os.environ["TAVO_NETNS_HOSTS"]
        self.source = options.source
        self.tavo = options.tavo
        self.probe = options.probe
        self.finder = options.finder
        for path in (self.source, self.tavo, self.probe, self.finder):
            if not os.access(path, os.X_OK):
                raise SystemExit("accuracy.py: %s is not built" % path)


def environment(home=None):
    env = dict(os.environ)
    env["TAVO_NDI_MULTICAST"] = "1"
    env.pop("TAVO_NDI_DISCOVERY", None)
    env["TAVO_NDI_RUNTIME"] = "builtin"
    env["QT_QPA_PLATFORM"] = "offscreen"
    if home:
        env["HOME"] = home
        env["XDG_DOCUMENTS_DIR"] = os.path.join(home, "Documents")
    return env


def on(programs, host, argv, **kw):
    return subprocess.Popen([programs.hosts, "on", host] + argv, **kw)


def fault(programs, name, *args):
    status = subprocess.call([os.path.join(programs.faults, name)] + [str(a) for a in args])
    if status == SKIP:
        raise Skip("%s %s cannot be built here" % (name, " ".join(map(str, args))))
    if status != 0:
        raise RuntimeError("%s %s failed (%d)" % (name, " ".join(map(str, args)), status))


class Skip(Exception):
    pass


def wait_line(stream, needle, timeout):
    """Reads lines until one holds needle; returns the time it came or None."""
    found = {}

    def read():
        for raw in stream:
            line = raw.decode("utf-8", "replace")
            if needle in line and "at" not in found:
                found["at"] = time.monotonic_ns()
                return

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    reader.join(timeout)
    return found.get("at")


def stop(process, timeout=20):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def run_test(programs, work, source_args, minute_ms, receivers=1, events=(), sources_on=SOURCE_HOST,
             source_name=SOURCE_NAME, test_host=TEST_HOST, start_source=True, prefix=()):
    """One headless test against a source on another host. events: (seconds
    after the test started, callable). Returns (truth path, record path or
    None, test output, rusage of the test process, the monotonic time the
    test started)."""
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    truth_path = os.path.join(work, "truth.txt")
    source = None
    if start_source:
        source = on(programs, sources_on,
                    [programs.source, "--name", source_name, "--truth", truth_path] + source_args,
                    env=environment(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if wait_line(source.stdout, "announced:", 60) is None:
            stop(source)
            raise RuntimeError("the source did not announce")
    test = on(programs, test_host,
              list(prefix) + [programs.tavo, "-test", "%s (%s)" % (sources_on.upper(), source_name), "-time", "1",
               "-receivers", str(receivers)],
              env=dict(environment(home), TAVO_TEST_MINUTE_MS=str(minute_ms)), stdout=subprocess.DEVNULL,
              stderr=subprocess.PIPE)
    lines = []
    started = {}

    def read():
        for raw in test.stderr:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            lines.append(line)
            if "Start Testing" in line and "at" not in started:
                started["at"] = time.monotonic_ns()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    timers = []
    deadline = time.monotonic() + 120
    while "at" not in started and test.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    errors = []

    def guarded(action):
        try:
            action()
        except Exception as error:  # raised again below, in this thread
            errors.append(error)

    for after, action in events:
        if "at" in started:
            delay = max(0.0, started["at"] / 1e9 + after - time.monotonic())
            timer = threading.Timer(delay, guarded, (action,))
            timer.start()
            timers.append(timer)
    _, status, usage = os.wait4(test.pid, 0)
    test.returncode = status
    for timer in timers:
        timer.join()
    reader.join(10)
    if source:
        stop(source)
    if errors:
        raise errors[0]
    records = sorted(glob.glob(os.path.join(home, "Documents", "Korvane", "Tavo", "*.csv")))
    return truth_path, (records[-1] if records else None), lines, usage, started.get("at")


def scenarios(short):
    """name, what, source options, network fault, timed events, checks."""
    minute = 8000 if short else 30000
    later = 4 if short else 10  # seconds after the test started
    stall_at = 5 if short else 20  # seconds on the source's time base: mid-test, which starts about 1 s in
    small = ["--size", "320x180", "--codec", "raw"]
    full_hd = ["--size", "1920x1080", "--codec", "speedhq"]
    return [
        dict(name="clean 25/1", what="steady 25 fps", args=small + ["--rate", "25/1"], minute=minute),
        dict(name="clean 30000/1001", what="steady 29.97 fps", args=small + ["--rate", "30000/1001"],
             minute=minute),
        dict(name="clean 60000/1001", what="steady 59.94 fps", args=small + ["--rate", "60000/1001"],
             minute=minute),
        dict(name="drop every 10", what="the sender skips every 10th frame (29.97 fps)",
             args=small + ["--rate", "30000/1001", "--drop-every", "10"], minute=minute,
             expect_fault_kinds=["sender gap"]),
        dict(name="jitter 5 ms", what="each frame sent up to 5 ms early or late (59.94 fps)",
             args=small + ["--rate", "60000/1001", "--jitter", "5"], minute=minute),
        dict(name="stall 500 ms", what="the sender sends nothing for 500 ms (59.94 fps)",
             args=small + ["--rate", "60000/1001", "--stall-at", "%d:500" % stall_at], minute=minute,
             expect_fault_kinds=["sender gap"]),
        dict(name="rate 60 to 30", what="the rate falls from 59.94 to 29.97 fps mid-test",
             args=small + ["--rate", "60000/1001", "--rate-change-at", "%d:30000/1001" % stall_at],
             minute=minute),
        dict(name="loss 10 %", what="10 % of the sender's packets lost each way (59.94 fps)",
             args=small + ["--rate", "60000/1001"], minute=minute, net=("loss.sh", SOURCE_HOST, 10), net_streaming=True,
             quiet=False, expect_cause="network"),
        dict(name="loss 30 %", what="30 % of the sender's packets lost each way (59.94 fps)",
             args=small + ["--rate", "60000/1001"], minute=minute, net=("loss.sh", SOURCE_HOST, 30), net_streaming=True,
             quiet=False, expect_cause="network"),
        dict(name="delay 20 +- 5 ms", what="every packet 15-25 ms late each way (59.94 fps)",
             args=small + ["--rate", "60000/1001"], minute=minute, net=("delay.sh", SOURCE_HOST, 20, 5),
             quiet=False, expect_cause="network"),
        dict(name="cap 100 Mbit/s", what="1080p59.94 SpeedHQ through a 100 Mbit/s link",
             args=full_hd + ["--rate", "60000/1001"], minute=minute, net=("cap.sh", SOURCE_HOST, "100mbit"),
             quiet=False, expect_cause="network", assert_cause=True),
        dict(name="link down 2 s", what="the sender's link down for 2 s mid-test (59.94 fps)",
             args=small + ["--rate", "60000/1001"], minute=minute, outage=(later, 2.0), quiet=False,
             expect_cause="network"),
        dict(name="sender killed", what="the sender killed (SIGKILL) mid-test (59.94 fps)",
             args=small + ["--rate", "60000/1001"], minute=minute, kill_at=later, quiet=False,
             expect_short=True),
        dict(name="reset 1 of 4", what="one receiver's connection of four reset mid-test (59.94 fps)",
             args=small + ["--rate", "60000/1001"], minute=minute, receivers=4, reset_at=later, quiet=False,
             expect_short=1, assert_verdict=True),
        dict(name="rate change, stalls", what="59.94 fps with five 120 ms stalls, then 29.97 fps",
             args=small + ["--rate", "60000/1001", "--rate-change-at", "%d:30000/1001" % stall_at] +
             sum((["--stall-at", "%g:120" % (stall_at * (k + 1) / 6.0)] for k in range(5)), []),
             minute=minute, expect_fault_kinds=["sender gap"]),
        dict(name="starved receiver", what="four 1080p59.94 SpeedHQ receivers on a third of a core",
             args=full_hd + ["--rate", "60000/1001"], minute=minute, receivers=4, starve=True, quiet=False,
             expect_short=4, expect_cause="receiver", assert_cause=True),
        dict(name="sender frozen 700 ms", what="the sender stopped (SIGSTOP) for 700 ms mid-test (59.94 fps)",
             args=small + ["--rate", "60000/1001"], minute=minute, freeze=(later, 700), quiet=False),
    ]


def read_receivers(record_path):
    """The summary's receivers beside the record, or []."""
    path = record_path[: -len(".csv")] + ".json"
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return json.load(f).get("receivers", [])


def judge_receivers(receivers, scenario, truth_lost):
    """The summary's verdicts and causes against what the scenario did: how
    many receivers must be short (expect_short: a number, True for all;
    else those the truth says lost frames), and the cause of the losses of
    each (expect_cause; none without losses, not judged where the scenario
    names none)."""
    out = {"failures": []}
    if not receivers:
        return out
    count = len(receivers)
    expected = scenario.get("expect_short")
    if expected is True:
        expected = count
    if expected is None:
        if truth_lost is None:
            return out
        # The truth cannot see frames dropped inside the receiver; the
        # receiver's own count of them is exact.
        inside = sum(r.get("counted", {}).get("droppedInside") or 0 for r in receivers)
        expected = count if truth_lost + inside > 0 else 0
    short = sum(1 for r in receivers if r.get("verdict") == "short")
    out["verdicts"] = [(r.get("verdict"), r.get("counted", {}).get("cause")) for r in receivers]
    out["verdict_right"] = (count - abs(short - expected), count)
    causes = []
    for r in receivers:
        counted = r.get("counted", {})
        missing = sum(counted.get(k) or 0 for k in ("lost", "droppedInside", "lateAtEnd"))
        want = scenario.get("expect_cause") if missing > 0 else "none"
        if want:
            causes.append(counted.get("cause") == want)
    if causes:
        out["cause_right"] = (sum(causes), len(causes))
    if scenario.get("assert_verdict"):
        # The reset receiver ended by itself (its count has no stop) and is
        # short; the others received to the end at full rate.
        ended = [r for r in receivers if r.get("counted", {}).get("untilMs") is None]
        if len(ended) != expected or short != expected or any(r.get("verdict") != "short" for r in ended):
            out["failures"].append("%d of %d receivers ended early and %d short, %d of each expected (%s)" % (
                len(ended), count, short, expected, ", ".join("%s/%s" % v for v in out["verdicts"])))
    if scenario.get("assert_cause") and causes and not all(causes):
        out["failures"].append("causes %s, %s expected" % (
            ", ".join(str(v[1]) for v in out["verdicts"]), scenario.get("expect_cause")))
    return out


def run_scenario(programs, scenario, work, capture=False):
    os.makedirs(work, exist_ok=True)
    probe_path = os.path.join(work, "probe.txt")
    probe = subprocess.Popen([programs.probe, "5"], stdout=open(probe_path, "w"))
    net = scenario.get("net")
    receivers = scenario.get("receivers", 1)
    network_faults = []
    events = []
    helpers = []
    prefix = []
    pcap = os.path.join(work, "receiver.pcap")
    try:
        if net and scenario.get("net_streaming"):
            # Once frames flow: heavy loss is on the stream, not on finding
            # the source or connecting to it.
            events.append((1.0, lambda: fault(programs, *net)))
        elif net:
            fault(programs, *net)
        if "outage" in scenario:
            after, length = scenario["outage"]
            marks = {}

            def down():
                marks["down"] = time.monotonic_ns()
                fault(programs, "link.sh", SOURCE_HOST, "down")

            def up():
                fault(programs, "link.sh", SOURCE_HOST, "up")
                marks["up"] = time.monotonic_ns()

            events += [(after, down), (after + length, up)]
        if "kill_at" in scenario:
            events.append((scenario["kill_at"], lambda: fault(programs, "kill-sender.sh", SOURCE_HOST)))
        if "reset_at" in scenario:
            events.append((scenario["reset_at"], lambda: fault(programs, "reset.sh", TEST_HOST, "10.77.0.1")))
        if "freeze" in scenario:
            at, ms = scenario["freeze"]
            events.append((at, lambda: fault(programs, "freeze.sh", SOURCE_HOST, ms)))
        if scenario.get("starve"):
            # The test on one core that busy loops share. The scheduler gives
            # each thread its turn, and the test's eight busy threads (a
            # reader and a capture loop per receiver) are joined by sixteen
            # loops: about a third of a core for four 1080p streams.
            core = str(max(os.sched_getaffinity(0)))
            prefix = ["taskset", "-c", core]
            for _ in range(16):
                helpers.append(on(programs, TEST_HOST, prefix + ["sh", "-c", "while :; do :; done"]))
        if capture and receivers == 1:
            dump = on(programs, TEST_HOST, ["tcpdump", "-i", "eth0", "-n", "-s", "0", "-U", "-w", pcap,
                                            "tcp and src host 10.77.0.1"],
                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            helpers.append(dump)
            if wait_line(dump.stderr, "listening on", 30) is None:
                raise Skip("tcpdump does not capture here")
        truth_path, record, lines, usage, started = run_test(
            programs, work, scenario["args"] + ["--duration", "300"], scenario["minute"], receivers=receivers,
            events=events, prefix=prefix)
    finally:
        if net:
            subprocess.call([os.path.join(programs.faults, net[0]), net[1], "off"])
        for helper in helpers:
            stop(helper)
        stop(probe)
    truth = Truth(truth_path)
    if "outage" in scenario and "down" in marks and "up" in marks:
        network_faults.append({"kind": "link down", "from_ms": (marks["down"] - truth.start_ns) / 1e6,
                               "to_ms": (marks["up"] - truth.start_ns) / 1e6})
    check = dict(scenario, network_faults=network_faults)
    if record is None:
        return {"rows": 0, "faults": [], "failures": ["no record was written (console: %s)" % " | ".join(lines[-3:])]}
    truth_lost = None
    if receivers == 1:
        wire = None
        if os.path.exists(pcap):
            from wirecapture import video_arrivals  # beside this file

            streams = video_arrivals(pcap, "10.77.0.1")
            if streams:
                wire = dict(max(streams.values(), key=len))
            if not scenario.get("keep_capture"):
                os.remove(pcap)
        result = compare(truth, read_record(record), read_probe(probe_path), check, wire)
        count = counted_against_truth(truth, read_counted(record))
        result["failures"] += count.pop("failures")
        result.update(count)
        if "counted_lost" in result:
            truth_lost = result["counted_lost"][1]
    else:
        result = {"rows": len(read_record(record)), "faults": [], "failures": []}
    judged = judge_receivers(read_receivers(record), scenario, truth_lost)
    result["failures"] += judged.pop("failures")
    result.update(judged)
    if "kill_at" in scenario and truth.frames:
        sent_last = truth.frames[-1][0]
        got = truth.delivered()[: result["rows"]]
        last = got[-1][0] if got else -1
        result["faults"].append({"kind": "sender killed", "at_ms": round((truth.frames[-1][3] - truth.start_ns) / 1e6),
                                 "truth_ms": 0, "record_ms": 0, "found": 0 <= sent_last - last <= 3,
                                 "detail": "last frame sent %d, last in the record %d" % (sent_last, last)})
        if not 0 <= sent_last - last <= 3:
            result["failures"].append("the record ends at frame %d, the sender's last was %d" % (last, sent_last))
    result["cpu_s"] = usage.ru_utime + usage.ru_stime
    return result


# ---------------------------------------------------------------- scale


def scale_discovery(programs, hosts, per_host, work):
    """Sources on hosts h1..hN found by one finder on the last host: seconds
    from the start of the senders until all are listed."""
    finder_host = "h%d" % (hosts + 1)
    finder = on(programs, finder_host, [programs.finder], env=environment(), stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL)
    time.sleep(1)
    start = time.monotonic()
    sources = [on(programs, "h%d" % i, [programs.source, "--name", "s", "--count", str(per_host), "--size",
                                         "320x180", "--codec", "raw", "--rate", "25", "--duration", "120"],
                  env=environment(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
               for i in range(1, hosts + 1)]
    found_at = None
    want = hosts * per_host

    def read():
        nonlocal found_at
        for raw in finder.stdout:
            line = raw.decode().strip()
            if line.startswith("list ") and int(line[5:]) >= want:
                found_at = time.monotonic() - start
                return

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    reader.join(60)
    stop(finder)
    # A finder that starts when all are running.
    start = time.monotonic()
    finder = on(programs, finder_host, [programs.finder], env=environment(), stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL)
    cold = found_at
    found_at = None
    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    reader.join(60)
    stop(finder)
    for s in sources:
        stop(s)
    return cold, found_at


def scale_receive(programs, work, layout, minute_ms):
    """8 sources x 1 receiver or 1 source x 8 receivers at 1080p59.94 SpeedHQ,
    the tests on the last host. Returns per-stream fps and CPU."""
    args = ["--size", "1920x1080", "--codec", "speedhq", "--rate", "60000/1001", "--duration", "300"]
    streams = []
    if layout == "8x1":
        sources = []
        for i in range(1, 9):
            p = on(programs, "h%d" % i, [programs.source, "--name", "s%d" % i] + args, env=environment(),
                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            sources.append(p)
        for p in sources:
            wait_line(p.stdout, "announced:", 120)
        results = []
        threads = []

        def one(i):
            sub = os.path.join(work, "s%d" % i)
            os.makedirs(sub, exist_ok=True)
            results.append(run_test(programs, sub, [], minute_ms, sources_on="h%d" % i, source_name="s%d" % i,
                                    test_host="h9", start_source=False))

        for i in range(1, 9):
            threads.append(threading.Thread(target=one, args=(i,)))
            threads[-1].start()
        for th in threads:
            th.join()
        for p in sources:
            stop(p)
        for _, record, _, usage, _ in results:
            rows = read_record(record) if record else []
            streams.append((rows, usage.ru_utime + usage.ru_stime, 1))
    else:
        source = on(programs, "h1", [programs.source, "--name", "one"] + args, env=environment(),
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        wait_line(source.stdout, "announced:", 120)
        _, record, _, usage, _ = run_test(programs, work, [], minute_ms, receivers=8, sources_on="h1",
                                          source_name="one", test_host="h9", start_source=False)
        stop(source)
        all_rows = []
        if record:
            with open(record, encoding="utf-8") as f:
                reader = csv.reader(f)
                next(reader, None)
                all_rows = list(reader)
        for index in range(1, 9):
            rows = [(int(r[4]), float(r[6]), int(r[7]), float(r[3])) for r in all_rows if r[5] == str(index)]
            streams.append((rows, (usage.ru_utime + usage.ru_stime) / 8, 8))
    out = []
    for rows, cpu, _ in streams:
        if len(rows) > 1:
            fps = (len(rows) - 1) * 1000.0 / (rows[-1][0] - rows[0][0])
            out.append({"fps": fps, "cpu": cpu / (minute_ms / 1000.0), "rows": len(rows)})
        else:
            out.append({"fps": 0.0, "cpu": 0.0, "rows": len(rows)})
    return out


# ---------------------------------------------------------------- report


def fmt(value, pattern="%.2f", missing="–"):
    return pattern % value if value is not None else missing


def write_report(path, results, scale, minute_ms):
    from accuracy_doc import render  # the document's fixed text beside this file

    text = render(results, scale, minute_ms, {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "machine": "%s, %s, %d CPUs" % (platform.node(), platform.release(), os.cpu_count()),
    })
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tavo", required=True, help="KorvaneNDITavo")
    parser.add_argument("--source", required=True, help="tavo-source")
    parser.add_argument("--probe", required=True, help="stallprobe")
    parser.add_argument("--finder", required=True, help="discovery_probe (a finder printing its list)")
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--write")
    parser.add_argument("--only", action="append", default=[])
    parser.add_argument("--part", default="1/1", help="K/N: every N-th scenario from the K-th")
    parser.add_argument("--no-scale", action="store_true")
    parser.add_argument("--keep", help="keep the truth, records and probes in this folder")
    parser.add_argument("--capture", action="store_true",
                        help="capture the receiver's link in short runs too (long runs always do)")
    options = parser.parse_args()
    if "TAVO_NETNS_HOSTS" not in os.environ:
        raise SystemExit("accuracy.py: run me within tests/net/hosts.sh -n 9")
    programs = Programs(options)
    work = options.keep or tempfile.mkdtemp(prefix="tavo-accuracy-")
    results = []
    failed = False
    part, parts = (int(x) for x in options.part.split("/"))
    for index, scenario in enumerate(scenarios(options.short)):
        if options.only and scenario["name"] not in options.only:
            continue
        if index % parts != part - 1:
            continue
        folder = os.path.join(work, scenario["name"].replace(" ", "_").replace("/", "_"))
        try:
            result = run_scenario(programs, scenario, folder, capture=options.capture or not options.short)
        except Skip as why:
            print("SKIP  %-18s %s" % (scenario["name"], why), flush=True)
            results.append((scenario, {"skipped": str(why), "failures": [], "faults": []}))
            continue
        results.append((scenario, result))
        status = "FAIL" if result["failures"] else "ok"
        failed = failed or bool(result["failures"])
        print("%-5s %-18s rows %d, frame length within 1 ms %s, mean fps error %s, faults found %s" % (
            status, scenario["name"], result["rows"], fmt(result.get("length_within_1ms"), "%.3f"),
            fmt(result.get("fps_mean_error"), "%+.4f"),
            "/".join(str(sum(1 for f in result["faults"] if f["found"])) for _ in [0]) + " of %d" % len(
                result["faults"])), flush=True)
        if "verdict_right" in result:
            print("      verdicts %s: right %d of %d%s" % (
                ", ".join("%s/%s" % v for v in result["verdicts"]), result["verdict_right"][0],
                result["verdict_right"][1], ", causes right %d of %d" % result["cause_right"]
                if "cause_right" in result else ""), flush=True)
        if "arrival_within_1ms" in result:
            print("      frame length against the wire: within 1 ms %.3f, p99 %.2f ms" % (
                result["arrival_within_1ms"], result["arrival_p99_ms"]), flush=True)
        if "counted_due" in result:
            print("      counted / truth: due %d / %d, lost %d / %d, not sent %d / %d, dropped inside %d" % (
                result["counted_due"] + result["counted_lost"] + result["counted_not_sent"] +
                (result["counted_inside"],)), flush=True)
        for failure in result["failures"]:
            print("      " + failure, flush=True)
    scale = {}
    if not options.short and not options.no_scale and not options.only:
        scale["discovery_s"], scale["cold_discovery_s"] = scale_discovery(programs, 8, 5, work)
        print("scale: 40 sources on 8 hosts listed after %s s (a finder started later: %s s)" % (
            fmt(scale["discovery_s"], "%.3f"), fmt(scale["cold_discovery_s"], "%.3f")), flush=True)
        for layout in ("8x1", "1x8"):
            sub = os.path.join(work, "scale-" + layout)
            os.makedirs(sub, exist_ok=True)
            scale[layout] = scale_receive(programs, sub, layout, 30000)
            print("scale %s: %s" % (layout, ", ".join("%.2f fps %.0f%% CPU" % (s["fps"], 100 * s["cpu"])
                                                       for s in scale[layout])), flush=True)
    if options.write:
        write_report(options.write, results, scale, scenarios(options.short)[0]["minute"])
    if not options.keep:
        shutil.rmtree(work, ignore_errors=True)
    if results and all("skipped" in r for _, r in results):
        return SKIP
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
