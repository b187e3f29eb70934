#!/bin/sh
# Delay with jitter on one host's link, both directions: each packet waits MS
# milliseconds plus or minus up to JITTER, uniformly at random.
#
#   delay.sh HOST MS JITTER
#   delay.sh HOST off
#
# This kernel has no netem, so Debian's vde2 does it: the host's port moves
# from the network's bridge to a bridge of its own with a tap A; a tap B joins
# the network's bridge; a vde_switch (hub) on A and a wirefilter between that
# hub and B delay the frames between them. The wirefilter's console is fed
# from `sleep infinity` (it ends at the end of its input); never through
# dpipe, which damages packets. Run beside the hosts of hosts.sh; state in
# $TAVO_NET_RUN. Exit status 77 where vde2 is missing or taps cannot be made.
set -e
host=$1
i=${host#h}
dir="$TAVO_NET_RUN/delay-$host"

if [ "$2" = off ]; then
  [ -d "$dir" ] || exit 0
  for pidfile in "$dir"/*.pid; do kill "$(cat "$pidfile")" 2>/dev/null || true; done
  ip link set "veth$i" nomaster
  ip link set "veth$i" master br0
  ip link del "tda$i" 2>/dev/null || true
  ip link del "tdb$i" 2>/dev/null || true
  ip link del "brd$i" 2>/dev/null || true
  rm -rf "$dir"
  exit 0
fi
ms=$2 jitter=$3
for tool in vde_switch wirefilter; do
  command -v "$tool" >/dev/null || { echo "delay.sh: $tool not installed (package vde2)" >&2; exit 77; }
done
if ! ip tuntap add dev "tda$i" mode tap 2>/dev/null || ! ip tuntap add dev "tdb$i" mode tap 2>/dev/null; then
  ip link del "tda$i" 2>/dev/null || true
  echo "delay.sh: cannot create tap devices here (/dev/net/tun not open to this user)" >&2
  exit 77
fi
mkdir -p "$dir"
ip link add "brd$i" type bridge
ip link set "brd$i" up
ip link set "veth$i" nomaster
ip link set "veth$i" master "brd$i"
ip link set "tda$i" master "brd$i" up
ip link set "tdb$i" master br0 up
vde_switch --daemon --hub --tap "tda$i" --sock "$dir/hub" --pidfile "$dir/switch.pid"
# The hub's socket appears once it runs.
n=0
while [ ! -e "$dir/hub/ctl" ] && [ "$n" -lt 100 ]; do sleep 0.05; n=$((n + 1)); done
sleep infinity | wirefilter -v "$dir/hub:tap://tdb$i" -d "$ms+${jitter}U" >"$dir/wirefilter.log" 2>&1 &
echo $! >"$dir/wirefilter.pid"
