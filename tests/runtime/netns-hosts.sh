#!/bin/sh
# Test hosts on one machine, without privilege: network namespaces h1..hN
# joined by veth pairs on a bridge, addresses 10.77.0.1..N/24 that exist only
# inside them, each host with a host name of its own (its own UTS namespace).
#
#   netns-hosts.sh [-n COUNT] CMD...   set up COUNT hosts (default 3), run CMD
#                                      beside them (in the bridge's namespace)
#   netns-hosts.sh on HOST CMD...      from within CMD: run CMD on host HOST
#                                      (h1..hN; its sources are named "H1 (...)")
#
# Try discovery between hosts, for example (build/ being the build folder):
#   tests/runtime/netns-hosts.sh sh -c '
#     export TAVO_NDI_MULTICAST=1
#     tests/runtime/netns-hosts.sh on h1 build/bin/tavo-source --name one &
#     sleep 4
#     tests/runtime/netns-hosts.sh on h2 build/bin/KorvaneNDITavo -findsources'
# lists "H1 (one)". Without TAVO_NDI_MULTICAST it finds nothing; with
# tavo-discovery --listen 0.0.0.0:5959 on h1 and TAVO_NDI_DISCOVERY=10.77.0.1
# instead, it finds the source through the server.
# Everything ends with CMD; nothing reaches the machine's real network.
set -e
self=$(readlink -f "$0")

if [ "$1" = on ]; then
  host=$2
  shift 2
  exec ip netns exec "$host" unshare -u sh -c 'hostname "$0" && exec "$@"' "$host" "$@"
fi

if [ -z "$TAVO_NETNS_WORLD" ]; then
  # Our own user, network, mount namespaces: /run a tmpfs for `ip netns`.
  # A PID namespace too, so that whatever CMD leaves running ends with it.
  TAVO_NETNS_WORLD=1 exec unshare -rnmp --fork --mount-proc "$self" "$@"
fi

count=3
if [ "$1" = -n ]; then
  count=$2
  shift 2
fi
mount -t tmpfs tavo-netns /run
ip link set lo up
# Exit status 77 (a skip for CTest) where this kernel will not make bridges
# or veth pairs for an unprivileged user: their modules must be loaded first.
if ! ip link add br0 type bridge || ! ip link add probe0 type veth peer name probe1; then
  echo "netns-hosts.sh: cannot create a bridge or veth pair here (try: sudo modprobe bridge veth)" >&2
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
"$@"
