#!/usr/bin/env python3
"""tavo-monitor on the test network, scraped by a real Prometheus.

  hosts.sh -n 4 hosts.sh on h4 monitor_net.py --monitor M --source S --prometheus P --deploy DIR --work DIR

Sources on h1 ("keep" sends for a while and ends, "gone" is killed), a
monitor each on h2 and h3 (--all), and Prometheus on h4 (this script's host)
scraping both every second with the rules of deploy/tavo-rules.yml. Checked
through Prometheus' HTTP API:
- every monitor serves both sources, up, with a frame rate Prometheus computes;
- the killed source goes down on both monitors, its standstill counter rises
  and the standstill alert fires;
- once "keep" has ended, each monitor's frame counters agree with the frames
  the source's truth file says it gave that monitor's connection.
The rate is not compared with the nominal one: on a loaded machine a second's
freeze bends any rate over a short window, while the counter must be exact.
Exit status 0 when every check held, 1 otherwise, 77 when Prometheus is missing.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse
import urllib.request

SKIP = 77
MONITORS = {"h2": "10.77.0.2:9777", "h3": "10.77.0.3:9777"}
KEEP = "H1 (keep)"
GONE = "H1 (gone)"
KEEP_SECONDS = 16
# At its end a sender closes its connections with up to its queue's 2 frames
# and the one being written unsent (docs/protocol.md, "Queues").
UNSENT_AT_END = 3
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)


def query(expr):
    url = "http://127.0.0.1:9090/api/v1/query?" + urllib.parse.urlencode({"query": expr})
    with urllib.request.urlopen(url, timeout=10) as answer:
        body = json.load(answer)
    if body.get("status") != "success":
        raise RuntimeError("%s: %s" % (expr, body))
    return {(r["metric"].get("instance"), r["metric"].get("source")): float(r["value"][1])
            for r in body["data"]["result"]}


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if predicate():
                return True
        except OSError:
            pass  # Prometheus not answering yet
        time.sleep(0.2)
    failures.append("gave up waiting for " + what)
    print("FAIL: gave up waiting for " + what, file=sys.stderr)
    return False


class Truth:
    """Frames tavo-source --truth says it gave each receiver connection."""

    def __init__(self, path):
        self.frames, self.connections, self.drops, self.ended = [], {}, {}, False
        with open(path, encoding="utf-8") as f:
            for line in f:
                part = line.split()
                if not part or part[0].startswith("#"):
                    continue
                if part[0] == "frame":
                    self.frames.append(int(part[2]))
                elif part[0] == "connection":
                    self.connections[int(part[2])] = int(part[3])
                elif part[0] == "queue-drop":
                    self.drops.setdefault(int(part[2]), set()).add(int(part[3]))
                elif part[0] == "end":
                    self.ended = True

    def given(self, connection):
        first = self.connections[connection]
        dropped = self.drops.get(connection, set())
        return sum(1 for s in self.frames if s >= first and s not in dropped)


def main():
    parser = argparse.ArgumentParser()
    for name in ("monitor", "source", "prometheus", "deploy", "work"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    prometheus = shutil.which(args.prometheus)
    if not prometheus:
        print("monitor_net.py: no Prometheus here (scripts/install-deps.sh test installs it)", file=sys.stderr)
        return SKIP
    hosts = os.environ["TAVO_NETNS_HOSTS"]
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ, TAVO_NDI_MULTICAST="1", TAVO_NDI_RUNTIME="builtin")
    env.pop("TAVO_NDI_DISCOVERY", None)

    config = os.path.join(work, "prometheus.yml")
    with open(config, "w") as f:
        f.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                "rule_files:\n  - %s\n"
                "scrape_configs:\n  - job_name: tavo\n    static_configs:\n      - targets: [%s]\n"
                % (os.path.join(os.path.abspath(args.deploy), "tavo-rules.yml"),
                   ", ".join("'%s'" % a for a in MONITORS.values())))
    processes = []

    def start(argv, host=None, **kw):
        command = ([hosts, "on", host] if host else []) + argv
        p = subprocess.Popen(command, env=env, **kw)
        processes.append(p)
        return p

    log = open(os.path.join(work, "prometheus.log"), "w")
    start([prometheus, "--config.file=" + config, "--storage.tsdb.path=" + os.path.join(work, "data"),
           "--web.listen-address=127.0.0.1:9090"], stdout=log, stderr=log)
    monitors = [start([args.monitor, "--all", "--listen", address], host) for host, address in MONITORS.items()]
    keep_truth = os.path.join(work, "keep.truth")
    keep = start([args.source, "--name", "keep", "--size", "160x90", "--rate", "30000/1001", "--duration",
                  str(KEEP_SECONDS), "--truth", keep_truth], "h1", stdout=subprocess.DEVNULL)
    gone = start([args.source, "--name", "gone", "--size", "160x90", "--rate", "25"], "h1",
                 stdout=subprocess.DEVNULL)
    instances = set(MONITORS.values())
    both = {(i, s) for i in instances for s in (KEEP, GONE)}
    try:
        # Both sources received on both machines, as Prometheus sees it.
        wait_for(lambda: {k for k, v in query("tavo_source_up").items() if v == 1} >= both, 60,
                 "both sources up on both monitors")
        wait_for(lambda: {k for k, v in query("rate(tavo_frames_received_total[4s])").items() if v > 0} >= both,
                 30, "a frame rate of every source on every monitor")
        rules = json.load(urllib.request.urlopen("http://127.0.0.1:9090/api/v1/rules", timeout=10))
        check(sum(len(g["rules"]) for g in rules["data"]["groups"]) == 5, "Prometheus did not load the 5 rules")

        # The killed source: down on both, a standstill each, the alert.
        before = query('tavo_standstills_total{source="%s"}' % GONE)
        gone.send_signal(signal.SIGKILL)
        gone.wait()
        wait_for(lambda: {i for (i, _), v in query('tavo_source_up{source="%s"}' % GONE).items() if v == 0}
                 == instances, 60, "the killed source down on both monitors")
        wait_for(lambda: all(v > before.get(k, 0)
                             for k, v in query('tavo_standstills_total{source="%s"}' % GONE).items()), 30,
                 "the killed source's standstill counted")
        wait_for(lambda: {i for (i, _) in query('ALERTS{alertname="TavoStandstill",source="%s"}' % GONE)}
                 == instances, 30, "the standstill alert on both monitors")

        # The source that ended: its counters against its truth.
        keep.wait(KEEP_SECONDS + 60)
        wait_for(lambda: all(v == 0 for v in query('tavo_source_up{source="%s"}' % KEEP).values()), 60,
                 "the ended source down on both monitors")
        # A monitor marks a source down after its receiver's last frame and
        # final counters: the scrape that shows it down has them all.
        frames = query('tavo_frames_received_total{source="%s"}' % KEEP)
        lost = query('tavo_frames_lost_before_total{source="%s"}' % KEEP)
        dropped = query('tavo_frames_dropped_inside_total{source="%s"}' % KEEP)
        truth = Truth(keep_truth)
        check(truth.ended, "the source's truth has no clean end")
        # One connection per monitor (a second one would mean a monitor
        # reconnected: then its counters span both).
        given = sorted(truth.given(c) for c in truth.connections)
        got = sorted(frames[(i, KEEP)] + dropped.get((i, KEEP), 0) for i in instances)
        print("frames given per connection %s, received + dropped per monitor %s, lost before %s"
              % (given, got, sorted(lost.values())))
        check(len(given) == len(instances), "%d connections for %d monitors" % (len(given), len(instances)))
        if len(given) == len(got):
            for g, r in zip(given, got):
                check(g - UNSENT_AT_END <= r <= g, "a monitor counted %d frames of the %d given to it" % (r, g))
        queue_drops = sum(len(d) for d in truth.drops.values())
        check(sum(lost.values()) <= queue_drops, "more frames lost than the sender's queues dropped")
    finally:
        for p in reversed(processes):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in processes:
            try:
                status = p.wait(30)
            except subprocess.TimeoutExpired:
                p.kill()
                status = p.wait()
            if p in monitors:
                check(status == 0, "a monitor ended with status %d on SIGTERM" % status)
    if failures:
        return 1
    print("monitor_net.py: every check held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
