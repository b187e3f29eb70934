// The system backend: every call of the C API forwarded to an installed NDI
// runtime, found and loaded once per process.
#pragma once

#include "backend.h"

#include <string>
#include <vector>

namespace tavo::runtime {

struct RuntimeCandidate {
  std::string file;          // a path, or a bare name looked up along the loader's search path
  bool onSearchPath = false; // a bare name: not finding it is no news
};

// The files to try, in order: each runtime name in the folder $NDI_RUNTIME_DIR_V6,
// then in $NDI_RUNTIME_DIR_V5 (null or empty: skipped), then each name along
// the loader's search path.
std::vector<RuntimeCandidate> installedRuntimeCandidates(const char* folderV6, const char* folderV5);

// The library a TAVO_NDI_RUNTIME value names: a file path, or else a bare name
// for the loader's search path.
RuntimeCandidate namedRuntime(const std::string& value);

// The first candidate that loads and has every call of the C API, kept for the
// life of the process; null when none does. Each library found but refused is
// named on stderr with the reason, and in `refusals` when given ("not using
// PATH: REASON", joined by "; ").
const Backend* loadSystemBackend(const std::vector<RuntimeCandidate>& candidates,
                                 std::string* refusals = nullptr);

// A backend without a runtime: NDIlib_initialize is false, creates return
// null, capture returns error frames, everything else does nothing.
const Backend* unavailableBackend(const std::string& report);

} // namespace tavo::runtime
