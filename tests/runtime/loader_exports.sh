#!/bin/sh
# Fails when any program given exports an NDIlib_* or tavo_ndi_* symbol, or
# cannot be read (a check that reads nothing would pass anything).
status=0
for program in "$@"; do
  if ! symbols=$(nm -D --defined-only "$program"); then
    echo "cannot read the dynamic symbols of $program"
    status=1
    continue
  fi
  exported=$(printf '%s\n' "$symbols" | grep -E ' (NDIlib_|tavo_ndi_)')
  if [ -n "$exported" ]; then
    echo "$program exports:"
    echo "$exported"
    status=1
  fi
done
exit $status
