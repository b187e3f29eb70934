#!/bin/sh
# The C API as an outside client meets it: installs the build into a scratch
# prefix, then checks that
#   - the library exports exactly the functions the two installed headers
#     declare (a declared call missing from the shim fails to link),
#   - cclient_api.c calls every one of them,
#   - the client builds as C and as C++ against the installed headers and
#     library alone, and passes when run (in a network namespace of its own).
#   installed_api.sh BUILD_DIR CLIENT_SOURCE CC CXX ISOLATE
set -eu
build=$1 client=$2 cc=$3 cxx=$4 isolate=$5
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
headers="$prefix/include/tavo/tavo_ndi.h $prefix/include/tavo/tavo_ndi_ext.h"
library=$(ls "$prefix"/lib/libtavo_ndi.so)

declared=$(cat $headers | grep -oE '\b(NDIlib|tavo_ndi)_[A-Za-z0-9_]+ *\(' | sed 's/ *($//' | sort -u)
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | grep -E '^(NDIlib|tavo_ndi)_' | sort -u)
if [ -z "$declared" ] || [ "$declared" != "$exported" ]; then
  echo "declared by the headers and exported by $library differ:"
  printf '%s\n' "$declared" > "$prefix/declared"
  printf '%s\n' "$exported" > "$prefix/exported"
  diff "$prefix/declared" "$prefix/exported" || true
  exit 1
fi
status=0
for name in $declared; do
  if ! grep -q "\b$name(" "$client"; then
    echo "$client does not call $name"
    status=1
  fi
done
[ $status -eq 0 ] || exit 1

flags="-Wall -Wextra -Werror -I$prefix/include/tavo"
link="-L$prefix/lib -ltavo_ndi -Wl,-rpath,$prefix/lib"
"$cc" -std=c99 -pedantic $flags "$client" $link -o "$prefix/client_c"
"$cxx" -x c++ -std=c++17 $flags "$client" -x none $link -o "$prefix/client_cxx"
for client_program in "$prefix/client_c" "$prefix/client_cxx"; do
  echo "$client_program:"
  "$isolate" "$client_program"
done
