#!/bin/sh
# One host's link goes down or comes back: its port on the bridge, as if its
# cable were pulled from the switch. The host keeps its address and routes,
# so TCP connections survive a short outage and resume.
#
#   link.sh HOST down|up
#
# Run beside the hosts of hosts.sh.
set -e
host=$1 state=$2
port="veth${host#h}"
ip link set "$port" "$state"
