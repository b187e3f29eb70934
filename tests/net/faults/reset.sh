#!/bin/sh
# One receiver's connection reset mid-test: the first established TCP
# connection from HOST to PEER (by local port) is destroyed on HOST (ss -K),
# so its receiver sees the connection end and the sender a reset, while the
# other connections stream on.
#
#   reset.sh HOST PEER
#
# Run beside the hosts of hosts.sh. Exit status 77 where this kernel cannot
# destroy sockets, 1 when none was open.
host=$1 peer=$2
port=$(ip netns exec "$host" ss -tnH state established dst "$peer" |
  awk '{ n = split($3, a, ":"); print a[n] }' | sort -n | head -1)
[ -n "$port" ] || exit 1
if ! ip netns exec "$host" ss -K state established dst "$peer" sport = ":$port" >/dev/null 2>&1; then
  echo "reset.sh: ss -K cannot destroy sockets here" >&2
  exit 77
fi
