#!/bin/sh
# Runs a command in a network namespace of its own with only loopback up, so
# that nothing it announces or discovers can reach another test or the LAN.
exec unshare -rn sh -c 'ip link set lo up && exec "$@"' run-isolated "$@"
