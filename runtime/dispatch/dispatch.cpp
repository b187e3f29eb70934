// The entry points of the static runtime (generated from calls.h): each
// forwards to the backend chosen at the first call of any of them. A null
// handle never reaches a backend: the program does not test the handles it
// gets, and an installed runtime need not accept null.
#include "backend.h"
#include "systembackend.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tavo::runtime {

namespace {

std::string searched() {
  std::string names;
  for (const RuntimeCandidate& candidate : installedRuntimeCandidates(nullptr, nullptr))
    names += (names.empty() ? "" : ", ") + candidate.file;
  return names;
}

// TAVO_NDI_RUNTIME: auto (the default: an installed runtime when one is
// found, else the built-in one), builtin, system, or the path of a library.
const Backend* chooseBackend() {
  const char* value = std::getenv("TAVO_NDI_RUNTIME");
  const std::string wanted = value ? value : "";
  if (wanted == "builtin")
    return builtinBackend();
  // Without a runtime the report says why (the window and the command line
  // tell the user from it).
  std::string refusals;
  if (wanted.empty() || wanted == "auto" || wanted == "system") {
    const auto candidates =
        installedRuntimeCandidates(std::getenv("NDI_RUNTIME_DIR_V6"), std::getenv("NDI_RUNTIME_DIR_V5"));
    if (const Backend* system = loadSystemBackend(candidates, &refusals))
      return system;
    if (wanted != "system")
      return builtinBackend();
    const std::string looked = "looked for " + searched() +
                               " in $NDI_RUNTIME_DIR_V6, $NDI_RUNTIME_DIR_V5 and the library search path";
    std::fprintf(stderr, "tavo: no NDI runtime found (%s)\n", looked.c_str());
    return unavailableBackend("system (no NDI runtime found: " + (refusals.empty() ? "" : refusals + "; ") +
                              looked + ")");
  }
  const RuntimeCandidate named = namedRuntime(wanted);
  if (const Backend* system = loadSystemBackend({named}, &refusals))
    return system;
  std::fprintf(stderr, "tavo: cannot use the NDI runtime \"%s\" named by TAVO_NDI_RUNTIME\n", wanted.c_str());
  if (refusals.empty())
    refusals = named.onSearchPath ? "not found along the library search path" : "no such file";
  return unavailableBackend("system (" + wanted + " not usable: " + refusals + ")");
}

} // namespace

const Backend& activeBackend() {
  static const Backend* backend = chooseBackend(); // thread-safe once-only initialisation
  return *backend;
}

} // namespace tavo::runtime

// The backend every entry point of the static runtime forwards to.
static const tavo::runtime::Backend& entryBackend() {
  return tavo::runtime::activeBackend();
}

TAVO_NDI_ENTRY_POINTS
