#!/bin/sh
# Captures the rtnetlink fixtures of netlink_test in namespaces built here:
#   several/  the veth pair of netns-adapters.sh, a second table's default
#             route on vb, a second veth pair vc/vd, vc with a lease-bound
#             address and a link-local one, vd down, and a bridge br0 that is down with no address;
#   loopback/ a namespace with only lo.
#   tests/sysinfo/capture-fixtures.sh build/tests/sysinfo/netlink_capture
set -eu
capture=$(realpath "$1")
fixtures=$(dirname "$0")/fixtures
mkdir -p "$fixtures/several" "$fixtures/loopback"
"$(dirname "$0")/netns-adapters.sh" sh -ec '
ip route add default via 10.9.0.9 dev vb table 100
ip link add vc type veth peer name vd
ip link set vc addrgenmode none
ip addr add 10.20.0.5/16 dev vc valid_lft 3600 preferred_lft 3600
ip addr add 169.254.10.20/16 dev vc
ip link set vc up
ip link add br0 type bridge
ip link set br0 addrgenmode none
exec "$0" "$1"' "$capture" "$fixtures/several"
unshare -rn sh -ec 'ip link set lo up; exec "$0" "$1"' "$capture" "$fixtures/loopback"
