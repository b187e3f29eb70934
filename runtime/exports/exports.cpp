// The entry points of libtavo_ndi.so (generated from calls.h): straight to
// the built-in backend, without the backend choice of the static runtime,
// and with the same refusals as the static runtime.
#include "backend.h"

static const tavo::runtime::Backend& entryBackend() {
  return *tavo::runtime::builtinBackend();
}

TAVO_NDI_ENTRY_POINTS
