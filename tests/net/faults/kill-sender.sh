#!/bin/sh
# The sender dies mid-test: SIGKILL to every tavo-source on HOST, so it
# neither says goodbye nor closes its connections in order.
#
#   kill-sender.sh HOST
#
# Run beside the hosts of hosts.sh. Exit status 1 when none was running.
host=$1
found=1
for pid in $(ip netns pids "$host"); do
  if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = tavo-source ]; then
    kill -KILL "$pid" && found=0
  fi
done
exit $found
