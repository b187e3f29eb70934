#!/bin/sh
# Runs a command in a network namespace of its own with only loopback up, so
# that nothing it announces or discovers can reach another test or the LAN,
# and in a mount namespace of its own, where a test may mount a small
# filesystem (a full disk) that nothing else sees.
# The tests measure our own runtime: an NDI runtime installed on the machine
# is used only where a test asks for it (TAVO_NDI_RUNTIME set by the caller).
: "${TAVO_NDI_RUNTIME:=builtin}"
export TAVO_NDI_RUNTIME
exec unshare -rnm sh -c 'ip link set lo up && exec "$@"' run-isolated "$@"
