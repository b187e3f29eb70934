// The NDIlib_* names of the shared library: straight to the built-in backend,
// without the backend choice of the static runtime.
#include "backend.h"
#include "tavo_ndi_ext.h"

using tavo::runtime::builtinBackend;

extern "C" {

TAVO_NDI_EXPORT const char* tavo_ndi_backend_report(void) {
  return builtinBackend()->report.c_str();
}

bool NDIlib_initialize(void) {
  return builtinBackend()->initialize();
}
void NDIlib_destroy(void) {
  builtinBackend()->destroy();
}
const char* NDIlib_version(void) {
  return builtinBackend()->version();
}

NDIlib_find_instance_t NDIlib_find_create_v2(const NDIlib_find_create_t* settings) {
  return builtinBackend()->find_create_v2(settings);
}
void NDIlib_find_destroy(NDIlib_find_instance_t finder) {
  builtinBackend()->find_destroy(finder);
}
bool NDIlib_find_wait_for_sources(NDIlib_find_instance_t finder, uint32_t timeout_ms) {
  return builtinBackend()->find_wait_for_sources(finder, timeout_ms);
}
const NDIlib_source_t* NDIlib_find_get_current_sources(NDIlib_find_instance_t finder, uint32_t* count) {
  return builtinBackend()->find_get_current_sources(finder, count);
}

NDIlib_recv_instance_t NDIlib_recv_create_v3(const NDIlib_recv_create_v3_t* settings) {
  return builtinBackend()->recv_create_v3(settings);
}
void NDIlib_recv_destroy(NDIlib_recv_instance_t receiver) {
  builtinBackend()->recv_destroy(receiver);
}
NDIlib_frame_type_e NDIlib_recv_capture_v2(NDIlib_recv_instance_t receiver, NDIlib_video_frame_v2_t* video,
                                           NDIlib_audio_frame_v2_t* audio, NDIlib_metadata_frame_t* metadata,
                                           uint32_t timeout_ms) {
  return builtinBackend()->recv_capture_v2(receiver, video, audio, metadata, timeout_ms);
}
void NDIlib_recv_free_video_v2(NDIlib_recv_instance_t receiver, const NDIlib_video_frame_v2_t* video) {
  builtinBackend()->recv_free_video_v2(receiver, video);
}
void NDIlib_recv_free_audio_v2(NDIlib_recv_instance_t receiver, const NDIlib_audio_frame_v2_t* audio) {
  builtinBackend()->recv_free_audio_v2(receiver, audio);
}
void NDIlib_recv_free_metadata(NDIlib_recv_instance_t receiver, const NDIlib_metadata_frame_t* metadata) {
  builtinBackend()->recv_free_metadata(receiver, metadata);
}

NDIlib_send_instance_t NDIlib_send_create(const NDIlib_send_create_t* settings) {
  return builtinBackend()->send_create(settings);
}
void NDIlib_send_destroy(NDIlib_send_instance_t sender) {
  builtinBackend()->send_destroy(sender);
}
void NDIlib_send_send_video_v2(NDIlib_send_instance_t sender, const NDIlib_video_frame_v2_t* video) {
  builtinBackend()->send_send_video_v2(sender, video);
}
void NDIlib_send_send_audio_v2(NDIlib_send_instance_t sender, const NDIlib_audio_frame_v2_t* audio) {
  builtinBackend()->send_send_audio_v2(sender, audio);
}
int NDIlib_send_get_no_connections(NDIlib_send_instance_t sender, uint32_t timeout_ms) {
  return builtinBackend()->send_get_no_connections(sender, timeout_ms);
}

} // extern "C"
