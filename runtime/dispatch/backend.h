// One table of functions per runtime backend. The exported NDIlib_* calls
// forward through the table chosen once, at the first call.
#pragma once

#include "tavo_ndi.h"

#include <string>

namespace tavo::runtime {

struct Backend {
  const char* name; // "builtin", "system"
  std::string report; // shown by tavo_ndi_backend_report()

  bool (*initialize)();
  void (*destroy)();
  const char* (*version)();

  NDIlib_find_instance_t (*find_create_v2)(const NDIlib_find_create_t*);
  void (*find_destroy)(NDIlib_find_instance_t);
  bool (*find_wait_for_sources)(NDIlib_find_instance_t, uint32_t);
  const NDIlib_source_t* (*find_get_current_sources)(NDIlib_find_instance_t, uint32_t*);

  NDIlib_recv_instance_t (*recv_create_v3)(const NDIlib_recv_create_v3_t*);
  void (*recv_destroy)(NDIlib_recv_instance_t);
  NDIlib_frame_type_e (*recv_capture_v2)(NDIlib_recv_instance_t, NDIlib_video_frame_v2_t*,
                                         NDIlib_audio_frame_v2_t*, NDIlib_metadata_frame_t*, uint32_t);
  void (*recv_free_video_v2)(NDIlib_recv_instance_t, const NDIlib_video_frame_v2_t*);
  void (*recv_free_audio_v2)(NDIlib_recv_instance_t, const NDIlib_audio_frame_v2_t*);
  void (*recv_free_metadata)(NDIlib_recv_instance_t, const NDIlib_metadata_frame_t*);

  NDIlib_send_instance_t (*send_create)(const NDIlib_send_create_t*);
  void (*send_destroy)(NDIlib_send_instance_t);
  void (*send_send_video_v2)(NDIlib_send_instance_t, const NDIlib_video_frame_v2_t*);
  void (*send_send_audio_v2)(NDIlib_send_instance_t, const NDIlib_audio_frame_v2_t*);
  int (*send_get_no_connections)(NDIlib_send_instance_t, uint32_t);
};

// The built-in backend (runtime/builtin). Never null.
const Backend* builtinBackend();

// The backend chosen by TAVO_NDI_RUNTIME, selected once per process.
const Backend& activeBackend();

} // namespace tavo::runtime
