#!/bin/sh
# A bandwidth cap on what one host sends: a tc token bucket (tbf) on its eth0.
#
#   cap.sh HOST RATE     (tc units: 100mbit, 20mbit, ...)
#   cap.sh HOST off
#
# The bucket holds 256 kB (a few ms at 100 Mbit/s) and queues up to 50 ms of
# traffic before it drops, like a switch port of that speed. Run beside the
# hosts of hosts.sh. Exit status 77 where tc refuses tbf.
set -e
host=$1 rate=$2
ip netns exec "$host" tc qdisc del dev eth0 root 2>/dev/null || true
[ "$rate" = off ] && exit 0
if ! ip netns exec "$host" tc qdisc add dev eth0 root tbf rate "$rate" burst 256kb latency 50ms; then
  echo "cap.sh: tc refused a tbf qdisc here" >&2
  exit 77
fi
