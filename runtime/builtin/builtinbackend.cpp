// Placeholder table of the built-in backend until streaming lands.
#include "backend.h"
#include "finder.h"

namespace tavo::runtime {

namespace {
bool initialize() { return true; }
void destroy() {}
const char* version() { return "Tavo built-in NDI runtime 0.1"; }
NDIlib_recv_instance_t recvCreate(const NDIlib_recv_create_v3_t*) { return nullptr; }
void recvDestroy(NDIlib_recv_instance_t) {}
NDIlib_frame_type_e recvCapture(NDIlib_recv_instance_t, NDIlib_video_frame_v2_t*, NDIlib_audio_frame_v2_t*,
                                NDIlib_metadata_frame_t*, uint32_t) {
  return NDIlib_frame_type_error;
}
void freeVideo(NDIlib_recv_instance_t, const NDIlib_video_frame_v2_t*) {}
void freeAudio(NDIlib_recv_instance_t, const NDIlib_audio_frame_v2_t*) {}
void freeMetadata(NDIlib_recv_instance_t, const NDIlib_metadata_frame_t*) {}
NDIlib_send_instance_t sendCreate(const NDIlib_send_create_t*) { return nullptr; }
void sendDestroy(NDIlib_send_instance_t) {}
void sendVideo(NDIlib_send_instance_t, const NDIlib_video_frame_v2_t*) {}
void sendAudio(NDIlib_send_instance_t, const NDIlib_audio_frame_v2_t*) {}
int sendConnections(NDIlib_send_instance_t, uint32_t) { return 0; }
} // namespace

const Backend* builtinBackend() {
  static const Backend backend{"builtin", "builtin 0.1",
                               initialize, destroy, version,
                               builtin::findCreate, builtin::findDestroy, builtin::findWaitForSources,
                               builtin::findGetCurrentSources,
                               recvCreate, recvDestroy, recvCapture, freeVideo, freeAudio, freeMetadata,
                               sendCreate, sendDestroy, sendVideo, sendAudio, sendConnections};
  return &backend;
}

} // namespace tavo::runtime

// Placeholders for the extensions until the sender lands.
#include "extensions.h"

namespace tavo::builtin {
const char* sendGetUrl(NDIlib_send_instance_t) { return nullptr; }
tavo_ndi_prepared_video_t* sendPrepareVideo(NDIlib_send_instance_t, const NDIlib_video_frame_v2_t*) {
  return nullptr;
}
void sendSendPrepared(NDIlib_send_instance_t, const tavo_ndi_prepared_video_t*) {}
void preparedVideoFree(tavo_ndi_prepared_video_t*) {}
} // namespace tavo::builtin
