#!/bin/sh
# The sender frozen for a while: every tavo-source on HOST stopped (SIGSTOP)
# for MS milliseconds, then continued. Its own time base runs on, so the
# frames due meanwhile are never sent (the truth has them as late).
#
#   freeze.sh HOST MS
#
# Run beside the hosts of hosts.sh. Exit status 1 when none was running.
host=$1 ms=$2
pids=
for pid in $(ip netns pids "$host"); do
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = tavo-source ] && pids="$pids $pid"
done
[ -n "$pids" ] || exit 1
kill -STOP $pids
sleep "$(echo "$ms" | awk '{ printf "%.3f", $1 / 1000 }')"
kill -CONT $pids
