// One table of functions per runtime backend, one field per call of calls.h,
// named after the call. The exported calls forward through the table chosen
// once, at the first call.
#pragma once

#include "calls.h"

#include <string>

namespace tavo::runtime {

struct Backend {
  const char* name = ""; // "builtin", "system"
  std::string report;    // shown by tavo_ndi_backend_report()

#define TAVO_NDI_BACKEND_FIELD(kind, result, name, parameters, arguments, accepted, refused)                 \
  result(*name) parameters = nullptr;
  TAVO_NDI_CALLS(TAVO_NDI_BACKEND_FIELD)
#undef TAVO_NDI_BACKEND_FIELD
};

// The built-in backend (runtime/builtin). Never null.
const Backend* builtinBackend();

// The backend chosen by TAVO_NDI_RUNTIME, selected once per process.
const Backend& activeBackend();

} // namespace tavo::runtime
