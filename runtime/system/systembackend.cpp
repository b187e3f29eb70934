#include "systembackend.h"

#include "dynamiclibrary.h"

#include <cstdio>
#include <utility>

namespace tavo::runtime {

namespace {

// A library must have every call of the NDI API; ours it may lack.
constexpr bool kRequired_NDI = true;
constexpr bool kRequired_NDI_OPTIONAL = false;
constexpr bool kRequired_TAVO = false;

template <typename Function>
void bind(const DynamicLibrary& library, const char* name, Function& slot, bool required,
          std::string& missing) {
  void* address = library.symbol(name);
  if (address)
    slot = reinterpret_cast<Function>(address);
  else if (required)
    missing += missing.empty() ? name : std::string(", ") + name;
}

// Fills every slot of `backend` that `library` has; the required names it
// lacks otherwise.
std::string bindAll(const DynamicLibrary& library, Backend& backend) {
  std::string missing;
#define TAVO_NDI_BIND(kind, result, name, parameters, arguments, accepted, refused)                          \
  bind(library, #name, backend.name, kRequired_##kind, missing);
  TAVO_NDI_CALLS(TAVO_NDI_BIND)
#undef TAVO_NDI_BIND
  return missing;
}

template <class... Arguments> void ignore(const Arguments&...) {}

// Stand-ins for a call no runtime serves: each gives the answer of a refused
// call (NDIlib_initialize false, creates null, capture an error frame).
namespace unavailable {
#define TAVO_NDI_UNAVAILABLE(kind, result, name, parameters, arguments, accepted, refused)                   \
  result name parameters {                                                                                   \
    ignore arguments;                                                                                        \
    return refused;                                                                                          \
  }
TAVO_NDI_CALLS(TAVO_NDI_UNAVAILABLE)
#undef TAVO_NDI_UNAVAILABLE
const char* version() {
  return "no NDI runtime";
}
} // namespace unavailable

Backend withoutRuntime(std::string report) {
  Backend backend;
  backend.name = "system";
  backend.report = std::move(report);
#define TAVO_NDI_STAND_IN(kind, result, name, parameters, arguments, accepted, refused)                      \
  backend.name = unavailable::name;
  TAVO_NDI_CALLS(TAVO_NDI_STAND_IN)
#undef TAVO_NDI_STAND_IN
  backend.NDIlib_version = unavailable::version;
  return backend;
}

} // namespace

std::vector<RuntimeCandidate> installedRuntimeCandidates(const char* folderV6, const char* folderV5) {
  std::vector<RuntimeCandidate> candidates;
  for (const char* folder : {folderV6, folderV5}) {
    if (!folder || !*folder)
      continue;
    for (const std::string& name : DynamicLibrary::runtimeNames())
      candidates.push_back({DynamicLibrary::inFolder(folder, name), false});
  }
  for (const std::string& name : DynamicLibrary::runtimeNames())
    candidates.push_back({name, true});
  return candidates;
}

RuntimeCandidate namedRuntime(const std::string& value) {
  if (value.find_first_of("/\\") != std::string::npos)
    return {value, false};
  // The loader would not look in the working folder for a bare name.
  if (DynamicLibrary::fileExists(value))
    return {DynamicLibrary::inFolder(".", value), false};
  return {value, true};
}

const Backend* loadSystemBackend(const std::vector<RuntimeCandidate>& candidates, std::string* refusals) {
  const auto refuse = [refusals](const std::string& path, const std::string& why) {
    std::fprintf(stderr, "tavo: not using the NDI runtime %s: %s\n", path.c_str(), why.c_str());
    if (refusals)
      *refusals += (refusals->empty() ? "" : "; ") + ("not using " + path + ": " + why);
  };
  for (const RuntimeCandidate& candidate : candidates) {
    if (!candidate.onSearchPath && !DynamicLibrary::fileExists(candidate.file))
      continue;
    DynamicLibrary library;
    std::string error;
    if (!library.open(candidate.file, error)) {
      if (!candidate.onSearchPath)
        refuse(candidate.file, error);
      continue;
    }
    Backend backend = withoutRuntime({});
    const std::string missing = bindAll(library, backend);
    if (!missing.empty()) {
      refuse(library.path(), "it lacks " + missing);
      library.close();
      continue;
    }
    const char* version = backend.NDIlib_version();
    backend.report = "system " + library.path() + " (" + (version ? version : "unknown version") + ")";
    // The library stays loaded for the life of the process: handles and
    // frames point into it.
    return new Backend(std::move(backend));
  }
  return nullptr;
}

const Backend* unavailableBackend(const std::string& report) {
  return new Backend(withoutRuntime(report));
}

} // namespace tavo::runtime
