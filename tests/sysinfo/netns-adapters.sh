#!/bin/sh
# Runs a command in a network namespace of its own holding a veth pair:
#   va 10.9.0.2/24 with the default route via 10.9.0.1 (no IPv6 link-local),
#   vb 10.9.0.1/24 without a gateway.
# Nothing in it reaches the machine's own network. Exits 77 (skipped) where
# the kernel gives unprivileged users no veth.
: "${TAVO_NDI_RUNTIME:=builtin}"
export TAVO_NDI_RUNTIME
exec unshare -rn sh -ec '
ip link set lo up
ip link add va type veth peer name vb 2>/dev/null || exit 77
ip link set va addrgenmode none
ip addr add 10.9.0.2/24 dev va
ip addr add 10.9.0.1/24 dev vb
ip link set va up
ip link set vb up
ip route add default via 10.9.0.1 dev va
exec "$@"' netns-adapters "$@"
