#!/bin/sh
# A test network on one machine: hosts h1..hN (network namespaces, each with
# a host name of its own) joined by veth pairs on one bridge, addresses
# 10.77.0.1..N/24 that exist only inside them.
#
#   hosts.sh [-n COUNT] CMD...   set up COUNT hosts (default 3), run CMD beside
#                                them (in the bridge's namespace)
#   hosts.sh on HOST CMD...      from within CMD: run CMD on host HOST (h1..hN;
#                                its sources are named "H1 (...)")
#
# As root the hosts live in namespaces of their own (unshare -nmp) with root's
# powers there; any other user gets a user namespace too (unshare -rnmp).
# Either way /run is a tmpfs of our own mount namespace for `ip netns`, and
# CMD runs in a PID namespace of its own: when CMD ends, fails or is
# interrupted, everything started inside ends with it and the namespaces,
# bridge, links, taps and filters go with them. Nothing touches the
# machine's own network. The faults in faults/ run from within CMD.
#
# Try discovery between hosts, for example (build/ being the build folder):
#   tests/net/hosts.sh sh -c '
#     export TAVO_NDI_MULTICAST=1
#     tests/net/hosts.sh on h1 build/bin/tavo-source --name one &
#     sleep 4
#     tests/net/hosts.sh on h2 build/bin/KorvaneNDITavo -findsources'
# lists "H1 (one)". Without TAVO_NDI_MULTICAST it finds nothing; with
# tavo-discovery --listen 0.0.0.0:5959 on h1 and TAVO_NDI_DISCOVERY=10.77.0.1
# instead, it finds the source through the server.
set -e
self=$(readlink -f "$0")

if [ "$1" = on ]; then
  host=$2
  shift 2
  exec ip netns exec "$host" unshare -u sh -c 'hostname "$0" && exec "$@"' "$host" "$@"
fi

if [ -z "$TAVO_NETNS_WORLD" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    TAVO_NETNS_WORLD=root
    set -- -nmp "$self" "$@"
  else
    TAVO_NETNS_WORLD=user
    set -- -rnmp "$self" "$@"
  fi
  export TAVO_NETNS_WORLD
  # unshare ignores SIGINT and SIGTERM while it waits; killing it kills our
  # PID namespace's first process (--kill-child), and the kernel the rest.
  exec 3<&0
  unshare --fork --kill-child --mount-proc "$@" <&3 3<&- &
  world=$!
  trap 'kill -KILL $world 2>/dev/null' INT TERM HUP
  status=0
  wait $world || status=$?
  # A trapped signal interrupts the first wait; the second reaps.
  wait $world 2>/dev/null || true
  exit $status
fi

# PID 1 of our namespace: on a signal, end, and the kernel ends the rest.
trap 'exit 130' INT TERM HUP

count=3
if [ "$1" = -n ]; then
  count=$2
  shift 2
fi
mount --make-rprivate /
mount -t tmpfs tavo-netns /run
ip link set lo up
# Exit status 77 (a skip for CTest) where this kernel will not make bridges
# or veth pairs for an unprivileged user: their modules must be loaded first.
if ! ip link add br0 type bridge || ! ip link add probe0 type veth peer name probe1; then
  echo "hosts.sh: cannot create a bridge or veth pair here (try: sudo modprobe bridge veth)" >&2
  exit 77
fi
ip link del probe0
# No IGMP querier here: flood multicast rather than wait for snooping to learn.
ip link set br0 type bridge mcast_snooping 0
ip link set br0 up
i=1
while [ "$i" -le "$count" ]; do
  ip netns add "h$i"
  ip link add "veth$i" type veth peer name eth0 netns "h$i"
  ip link set "veth$i" master br0 up
  ip -n "h$i" link set lo up
  ip -n "h$i" addr add "10.77.0.$i/24" dev eth0
  ip -n "h$i" link set eth0 up
  i=$((i + 1))
done
export TAVO_NETNS_HOSTS="$self"
TAVO_NET_RUN=$(mktemp -d /run/tavo-net.XXXXXX)
export TAVO_NET_RUN
"$@"
