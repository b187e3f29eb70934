// The exported NDIlib_* entry points of the static runtime: each forwards to
// the backend chosen at the first call of any of them. A null handle never
// reaches a backend: the program does not test the handles it gets, and an
// installed runtime need not accept null.
#include "backend.h"
#include "extensions.h"
#include "systembackend.h"
#include "tavo_ndi_ext.h"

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
  if (wanted.empty() || wanted == "auto" || wanted == "system") {
    const auto candidates =
        installedRuntimeCandidates(std::getenv("NDI_RUNTIME_DIR_V6"), std::getenv("NDI_RUNTIME_DIR_V5"));
    if (const Backend* system = loadSystemBackend(candidates))
      return system;
    if (wanted != "system")
      return builtinBackend();
    std::fprintf(
        stderr,
        "tavo: no NDI runtime found (looked for %s in $NDI_RUNTIME_DIR_V6, $NDI_RUNTIME_DIR_V5 and the "
        "library search path)\n",
        searched().c_str());
    return unavailableBackend("system (no NDI runtime found)");
  }
  if (const Backend* system = loadSystemBackend({namedRuntime(wanted)}))
    return system;
  std::fprintf(stderr, "tavo: cannot use the NDI runtime \"%s\" named by TAVO_NDI_RUNTIME\n", wanted.c_str());
  return unavailableBackend("system (" + wanted + " not usable)");
}

} // namespace

const Backend& activeBackend() {
  static const Backend* backend = chooseBackend(); // thread-safe once-only initialisation
  return *backend;
}

} // namespace tavo::runtime

using tavo::runtime::activeBackend;

extern "C" {

TAVO_NDI_EXPORT const char* tavo_ndi_backend_report(void) {
  return activeBackend().report.c_str();
}

// The extensions only know the built-in backend's handles.
static bool builtinActive() {
  return &activeBackend() == tavo::runtime::builtinBackend();
}

const char* tavo_ndi_send_get_url(NDIlib_send_instance_t sender) {
  return builtinActive() ? tavo::builtin::sendGetUrl(sender) : nullptr;
}
tavo_ndi_prepared_video_t* tavo_ndi_send_prepare_video(NDIlib_send_instance_t sender,
                                                       const NDIlib_video_frame_v2_t* video) {
  return builtinActive() ? tavo::builtin::sendPrepareVideo(sender, video) : nullptr;
}
void tavo_ndi_send_send_prepared(NDIlib_send_instance_t sender, const tavo_ndi_prepared_video_t* prepared) {
  if (builtinActive())
    tavo::builtin::sendSendPrepared(sender, prepared);
}
void tavo_ndi_prepared_video_free(tavo_ndi_prepared_video_t* prepared) {
  if (builtinActive())
    tavo::builtin::preparedVideoFree(prepared);
}

bool NDIlib_initialize(void) {
  return activeBackend().initialize();
}
void NDIlib_destroy(void) {
  activeBackend().destroy();
}
const char* NDIlib_version(void) {
  return activeBackend().version();
}

NDIlib_find_instance_t NDIlib_find_create_v2(const NDIlib_find_create_t* settings) {
  return activeBackend().find_create_v2(settings);
}
void NDIlib_find_destroy(NDIlib_find_instance_t finder) {
  if (finder)
    activeBackend().find_destroy(finder);
}
bool NDIlib_find_wait_for_sources(NDIlib_find_instance_t finder, uint32_t timeout_ms) {
  return finder ? activeBackend().find_wait_for_sources(finder, timeout_ms) : false;
}
const NDIlib_source_t* NDIlib_find_get_current_sources(NDIlib_find_instance_t finder, uint32_t* count) {
  if (!finder) {
    if (count)
      *count = 0;
    return nullptr;
  }
  return activeBackend().find_get_current_sources(finder, count);
}

NDIlib_recv_instance_t NDIlib_recv_create_v3(const NDIlib_recv_create_v3_t* settings) {
  return activeBackend().recv_create_v3(settings);
}
void NDIlib_recv_destroy(NDIlib_recv_instance_t receiver) {
  if (receiver)
    activeBackend().recv_destroy(receiver);
}
NDIlib_frame_type_e NDIlib_recv_capture_v2(NDIlib_recv_instance_t receiver, NDIlib_video_frame_v2_t* video,
                                           NDIlib_audio_frame_v2_t* audio, NDIlib_metadata_frame_t* metadata,
                                           uint32_t timeout_ms) {
  if (!receiver)
    return NDIlib_frame_type_error;
  return activeBackend().recv_capture_v2(receiver, video, audio, metadata, timeout_ms);
}
void NDIlib_recv_free_video_v2(NDIlib_recv_instance_t receiver, const NDIlib_video_frame_v2_t* video) {
  if (receiver && video)
    activeBackend().recv_free_video_v2(receiver, video);
}
void NDIlib_recv_free_audio_v2(NDIlib_recv_instance_t receiver, const NDIlib_audio_frame_v2_t* audio) {
  if (receiver && audio)
    activeBackend().recv_free_audio_v2(receiver, audio);
}
void NDIlib_recv_free_metadata(NDIlib_recv_instance_t receiver, const NDIlib_metadata_frame_t* metadata) {
  if (receiver && metadata)
    activeBackend().recv_free_metadata(receiver, metadata);
}

NDIlib_send_instance_t NDIlib_send_create(const NDIlib_send_create_t* settings) {
  return activeBackend().send_create(settings);
}
void NDIlib_send_destroy(NDIlib_send_instance_t sender) {
  if (sender)
    activeBackend().send_destroy(sender);
}
void NDIlib_send_send_video_v2(NDIlib_send_instance_t sender, const NDIlib_video_frame_v2_t* video) {
  if (sender && video)
    activeBackend().send_send_video_v2(sender, video);
}
void NDIlib_send_send_audio_v2(NDIlib_send_instance_t sender, const NDIlib_audio_frame_v2_t* audio) {
  if (sender && audio)
    activeBackend().send_send_audio_v2(sender, audio);
}
int NDIlib_send_get_no_connections(NDIlib_send_instance_t sender, uint32_t timeout_ms) {
  return sender ? activeBackend().send_get_no_connections(sender, timeout_ms) : 0;
}

} // extern "C"
