// Every call of our C API, once. From this list come the backend table
// (backend.h), the exported entry points of the static runtime
// (dispatch.cpp) and of libtavo_ndi.so (exports.cpp), the system backend's
// binding by name and its stand-ins when no runtime is found
// (systembackend.cpp), and the built-in backend's table (builtinbackend.cpp).
//
// Adding a call: declare it in tavo_ndi.h or tavo_ndi_ext.h (marked
// TAVO_NDI_EXPORT), add its line below, and write the built-in backend's
// function of the same name in namespace tavo::builtin::api. Nothing else
// changes; a missing or mistyped implementation does not compile.
//
// X(kind, result, name, parameters, arguments, accepted, refused)
//   kind       NDI: a call of the NDI API, which every installed runtime has
//              (a library without it is not used); NDI_OPTIONAL: a call of
//              the NDI API that a runtime may lack, bound when present (its
//              stand-in gives the refused answer); TAVO: our own, bound from
//              an installed runtime only when it has it
//   accepted   when the call reaches a backend at all: null handles and null
//              frames never do, in any backend
//   refused    what the call returns otherwise (empty for void)
#pragma once

#include "tavo_ndi_ext.h"

#include <cstdint>

namespace tavo::runtime {

// The answer of NDIlib_find_get_current_sources for a refused finder.
inline const NDIlib_source_t* noSources(uint32_t* count) {
  if (count)
    *count = 0;
  return nullptr;
}

} // namespace tavo::runtime

// clang-format off
#define TAVO_NDI_CALLS(X) \
  X(NDI, bool, NDIlib_initialize, (void), (), true, false) \
  X(NDI, void, NDIlib_destroy, (void), (), true, ) \
  X(NDI, const char*, NDIlib_version, (void), (), true, nullptr) \
  X(NDI, NDIlib_find_instance_t, NDIlib_find_create_v2, (const NDIlib_find_create_t* p_create_settings), \
    (p_create_settings), true, nullptr) \
  X(NDI, void, NDIlib_find_destroy, (NDIlib_find_instance_t p_instance), (p_instance), p_instance, ) \
  X(NDI, bool, NDIlib_find_wait_for_sources, (NDIlib_find_instance_t p_instance, uint32_t timeout_in_ms), \
    (p_instance, timeout_in_ms), p_instance, false) \
  X(NDI, const NDIlib_source_t*, NDIlib_find_get_current_sources, \
    (NDIlib_find_instance_t p_instance, uint32_t* p_no_sources), (p_instance, p_no_sources), p_instance, \
    tavo::runtime::noSources(p_no_sources)) \
  X(NDI, NDIlib_recv_instance_t, NDIlib_recv_create_v3, (const NDIlib_recv_create_v3_t* p_create_settings), \
    (p_create_settings), true, nullptr) \
  X(NDI, void, NDIlib_recv_destroy, (NDIlib_recv_instance_t p_instance), (p_instance), p_instance, ) \
  X(NDI, NDIlib_frame_type_e, NDIlib_recv_capture_v2, \
    (NDIlib_recv_instance_t p_instance, NDIlib_video_frame_v2_t* p_video_data, \
     NDIlib_audio_frame_v2_t* p_audio_data, NDIlib_metadata_frame_t* p_metadata, uint32_t timeout_in_ms), \
    (p_instance, p_video_data, p_audio_data, p_metadata, timeout_in_ms), p_instance, NDIlib_frame_type_error) \
  X(NDI, void, NDIlib_recv_free_video_v2, \
    (NDIlib_recv_instance_t p_instance, const NDIlib_video_frame_v2_t* p_video_data), \
    (p_instance, p_video_data), p_instance && p_video_data, ) \
  X(NDI, void, NDIlib_recv_free_audio_v2, \
    (NDIlib_recv_instance_t p_instance, const NDIlib_audio_frame_v2_t* p_audio_data), \
    (p_instance, p_audio_data), p_instance && p_audio_data, ) \
  X(NDI, void, NDIlib_recv_free_metadata, \
    (NDIlib_recv_instance_t p_instance, const NDIlib_metadata_frame_t* p_metadata), \
    (p_instance, p_metadata), p_instance && p_metadata, ) \
  X(NDI_OPTIONAL, void, NDIlib_recv_get_performance, \
    (NDIlib_recv_instance_t p_instance, NDIlib_recv_performance_t* p_total, \
     NDIlib_recv_performance_t* p_dropped), \
    (p_instance, p_total, p_dropped), p_instance, ) \
  X(NDI, NDIlib_send_instance_t, NDIlib_send_create, (const NDIlib_send_create_t* p_create_settings), \
    (p_create_settings), true, nullptr) \
  X(NDI, void, NDIlib_send_destroy, (NDIlib_send_instance_t p_instance), (p_instance), p_instance, ) \
  X(NDI, void, NDIlib_send_send_video_v2, \
    (NDIlib_send_instance_t p_instance, const NDIlib_video_frame_v2_t* p_video_data), \
    (p_instance, p_video_data), p_instance && p_video_data, ) \
  X(NDI, void, NDIlib_send_send_audio_v2, \
    (NDIlib_send_instance_t p_instance, const NDIlib_audio_frame_v2_t* p_audio_data), \
    (p_instance, p_audio_data), p_instance && p_audio_data, ) \
  X(NDI, int, NDIlib_send_get_no_connections, (NDIlib_send_instance_t p_instance, uint32_t timeout_in_ms), \
    (p_instance, timeout_in_ms), p_instance, 0) \
  X(TAVO, const char*, tavo_ndi_send_get_url, (NDIlib_send_instance_t p_instance), (p_instance), \
    p_instance, nullptr) \
  X(TAVO, tavo_ndi_prepared_video_t*, tavo_ndi_send_prepare_video, \
    (NDIlib_send_instance_t p_instance, const NDIlib_video_frame_v2_t* p_video_data), \
    (p_instance, p_video_data), p_instance && p_video_data, nullptr) \
  X(TAVO, void, tavo_ndi_send_send_prepared, \
    (NDIlib_send_instance_t p_instance, const tavo_ndi_prepared_video_t* p_prepared), \
    (p_instance, p_prepared), p_instance && p_prepared, ) \
  X(TAVO, void, tavo_ndi_prepared_video_free, (tavo_ndi_prepared_video_t* p_prepared), (p_prepared), \
    p_prepared, ) \
  X(TAVO, uint8_t*, tavo_ndi_send_get_video_buffer, \
    (NDIlib_send_instance_t p_instance, int xres, int yres, NDIlib_FourCC_video_type_e FourCC), \
    (p_instance, xres, yres, FourCC), p_instance, nullptr) \
  X(TAVO, void, tavo_ndi_send_send_video_buffer, \
    (NDIlib_send_instance_t p_instance, const NDIlib_video_frame_v2_t* p_video_data), \
    (p_instance, p_video_data), p_instance && p_video_data, ) \
  X(TAVO, void, tavo_ndi_send_free_video_buffer, (NDIlib_send_instance_t p_instance, uint8_t* p_buffer), \
    (p_instance, p_buffer), p_instance && p_buffer, ) \
  X(TAVO, bool, tavo_ndi_recv_get_video_drops, \
    (NDIlib_recv_instance_t p_instance, int64_t* p_lost_before, int64_t* p_dropped_inside), \
    (p_instance, p_lost_before, p_dropped_inside), p_instance, false) \
  X(TAVO, bool, tavo_ndi_recv_get_video_bytes, (NDIlib_recv_instance_t p_instance, int64_t* p_bytes), \
    (p_instance, p_bytes), p_instance, false) \
  X(TAVO, tavo_ndi_video_codec_e, tavo_ndi_recv_get_video_codec, (NDIlib_recv_instance_t p_instance), \
    (p_instance), p_instance, tavo_ndi_video_codec_unknown) \
  X(TAVO, bool, tavo_ndi_recv_get_connection, \
    (NDIlib_recv_instance_t p_instance, tavo_ndi_recv_connection_e* p_state, uint32_t* p_refusal), \
    (p_instance, p_state, p_refusal), p_instance, false) \
  X(TAVO, bool, tavo_ndi_recv_get_video_info, \
    (NDIlib_recv_instance_t p_instance, const NDIlib_video_frame_v2_t* p_video_data, \
     tavo_ndi_recv_video_info_t* p_info), \
    (p_instance, p_video_data, p_info), p_instance && p_video_data && p_info, false) \
  X(TAVO, bool, tavo_ndi_recv_get_status, (NDIlib_recv_instance_t p_instance, tavo_ndi_recv_status_t* p_status), \
    (p_instance, p_status), p_instance && p_status, false) \
  X(TAVO, void, tavo_ndi_send_set_observer, \
    (NDIlib_send_instance_t p_instance, tavo_ndi_send_observer_t observer, void* p_context), \
    (p_instance, observer, p_context), p_instance, )
// clang-format on

// The exported entry points: each refuses what `accepted` does not let
// through and forwards the rest to entryBackend(), which the file expanding
// this defines. tavo_ndi_backend_report is the one call that is not the
// backend's: it names it.
#define TAVO_NDI_ENTRY_POINT(kind, result, name, parameters, arguments, accepted, refused)                   \
  result name parameters {                                                                                   \
    if (!(accepted))                                                                                         \
      return refused;                                                                                        \
    return entryBackend().name arguments;                                                                    \
  }
#define TAVO_NDI_ENTRY_POINTS                                                                                \
  extern "C" {                                                                                               \
  const char* tavo_ndi_backend_report(void) {                                                                \
    return entryBackend().report.c_str();                                                                    \
  }                                                                                                          \
  TAVO_NDI_CALLS(TAVO_NDI_ENTRY_POINT)                                                                       \
  }
