#!/bin/sh
# Fails when any program given exports an NDIlib_* or tavo_ndi_* symbol.
status=0
for program in "$@"; do
  exported=$(nm -D --defined-only "$program" | grep -E ' (NDIlib_|tavo_ndi_)')
  if [ -n "$exported" ]; then
    echo "$program exports:"
    echo "$exported"
    status=1
  fi
done
exit $status
