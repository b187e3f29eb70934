#include "systembackend.h"

#include "dynamiclibrary.h"

#include <cstdio>
#include <utility>

namespace tavo::runtime {

namespace {

template <typename Function>
void bind(const DynamicLibrary& library, const char* name, Function& slot, std::string& missing) {
  void* address = library.symbol(name);
  if (!address) {
    missing += missing.empty() ? name : std::string(", ") + name;
    return;
  }
  slot = reinterpret_cast<Function>(address);
}

// Fills every slot of `backend` from `library`; the names it lacks otherwise.
std::string bindAll(const DynamicLibrary& library, Backend& backend) {
  std::string missing;
  bind(library, "NDIlib_initialize", backend.initialize, missing);
  bind(library, "NDIlib_destroy", backend.destroy, missing);
  bind(library, "NDIlib_version", backend.version, missing);
  bind(library, "NDIlib_find_create_v2", backend.find_create_v2, missing);
  bind(library, "NDIlib_find_destroy", backend.find_destroy, missing);
  bind(library, "NDIlib_find_wait_for_sources", backend.find_wait_for_sources, missing);
  bind(library, "NDIlib_find_get_current_sources", backend.find_get_current_sources, missing);
  bind(library, "NDIlib_recv_create_v3", backend.recv_create_v3, missing);
  bind(library, "NDIlib_recv_destroy", backend.recv_destroy, missing);
  bind(library, "NDIlib_recv_capture_v2", backend.recv_capture_v2, missing);
  bind(library, "NDIlib_recv_free_video_v2", backend.recv_free_video_v2, missing);
  bind(library, "NDIlib_recv_free_audio_v2", backend.recv_free_audio_v2, missing);
  bind(library, "NDIlib_recv_free_metadata", backend.recv_free_metadata, missing);
  bind(library, "NDIlib_send_create", backend.send_create, missing);
  bind(library, "NDIlib_send_destroy", backend.send_destroy, missing);
  bind(library, "NDIlib_send_send_video_v2", backend.send_send_video_v2, missing);
  bind(library, "NDIlib_send_send_audio_v2", backend.send_send_audio_v2, missing);
  bind(library, "NDIlib_send_get_no_connections", backend.send_get_no_connections, missing);
  return missing;
}

bool noInitialize() {
  return false;
}
void noDestroy() {}
const char* noVersion() {
  return "no NDI runtime";
}
NDIlib_find_instance_t noFindCreate(const NDIlib_find_create_t*) {
  return nullptr;
}
void noFindDestroy(NDIlib_find_instance_t) {}
bool noFindWait(NDIlib_find_instance_t, uint32_t) {
  return false;
}
const NDIlib_source_t* noFindSources(NDIlib_find_instance_t, uint32_t* count) {
  if (count)
    *count = 0;
  return nullptr;
}
NDIlib_recv_instance_t noRecvCreate(const NDIlib_recv_create_v3_t*) {
  return nullptr;
}
void noRecvDestroy(NDIlib_recv_instance_t) {}
NDIlib_frame_type_e noCapture(NDIlib_recv_instance_t, NDIlib_video_frame_v2_t*, NDIlib_audio_frame_v2_t*,
                              NDIlib_metadata_frame_t*, uint32_t) {
  return NDIlib_frame_type_error;
}
void noFreeVideo(NDIlib_recv_instance_t, const NDIlib_video_frame_v2_t*) {}
void noFreeAudio(NDIlib_recv_instance_t, const NDIlib_audio_frame_v2_t*) {}
void noFreeMetadata(NDIlib_recv_instance_t, const NDIlib_metadata_frame_t*) {}
NDIlib_send_instance_t noSendCreate(const NDIlib_send_create_t*) {
  return nullptr;
}
void noSendDestroy(NDIlib_send_instance_t) {}
void noSendVideo(NDIlib_send_instance_t, const NDIlib_video_frame_v2_t*) {}
void noSendAudio(NDIlib_send_instance_t, const NDIlib_audio_frame_v2_t*) {}
int noConnections(NDIlib_send_instance_t, uint32_t) {
  return 0;
}

Backend withoutRuntime(std::string report) {
  return Backend{"system",      std::move(report), noInitialize, noDestroy,     noVersion,
                 noFindCreate,  noFindDestroy,     noFindWait,   noFindSources, noRecvCreate,
                 noRecvDestroy, noCapture,         noFreeVideo,  noFreeAudio,   noFreeMetadata,
                 noSendCreate,  noSendDestroy,     noSendVideo,  noSendAudio,   noConnections};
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

const Backend* loadSystemBackend(const std::vector<RuntimeCandidate>& candidates) {
  for (const RuntimeCandidate& candidate : candidates) {
    if (!candidate.onSearchPath && !DynamicLibrary::fileExists(candidate.file))
      continue;
    DynamicLibrary library;
    std::string error;
    if (!library.open(candidate.file, error)) {
      if (!candidate.onSearchPath)
        std::fprintf(stderr, "tavo: not using the NDI runtime %s: %s\n", candidate.file.c_str(),
                     error.c_str());
      continue;
    }
    Backend backend = withoutRuntime({});
    const std::string missing = bindAll(library, backend);
    if (!missing.empty()) {
      std::fprintf(stderr, "tavo: not using the NDI runtime %s: it lacks %s\n", library.path().c_str(),
                   missing.c_str());
      library.close();
      continue;
    }
    const char* version = backend.version();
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
