/* The NDI C API as Tavo uses it.
 *
 * Our own declarations of the publicly documented NDI calls. Struct layouts
 * and enum values follow the public NDI documentation so that the system
 * backend can hand these structs straight to an installed NDI runtime. All
 * enums are 32-bit ints; bool is the one-byte C/C++ bool.
 */
#ifndef TAVO_NDI_H
#define TAVO_NDI_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define TAVO_NDI_EXPORT __declspec(dllexport)
#else
#define TAVO_NDI_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
/* In C++ a field declared with this starts at the given default, so a caller can set just the
   fields it cares about. In C it expands to nothing and the caller fills in the fields itself. The
   layout is the same either way. */
#define TAVO_NDI_DEFAULT(value) = value
extern "C" {
#else
#define TAVO_NDI_DEFAULT(value)
#endif

/* The first character lands in the lowest byte: 'U', 'Y', 'V', 'Y' (0x55, 0x59, 0x56, 0x59) gives
   0x59565955, which a little-endian machine stores as the letters in reading order. The cast to
   uint8_t comes first because a negative char would otherwise spread its sign over the higher
   bytes. */
#define NDI_LIB_FOURCC(ch0, ch1, ch2, ch3)                                                                   \
  ((uint32_t)(uint8_t)(ch0) | ((uint32_t)(uint8_t)(ch1) << 8) | ((uint32_t)(uint8_t)(ch2) << 16) |           \
   ((uint32_t)(uint8_t)(ch3) << 24))

typedef enum NDIlib_frame_type_e {
  NDIlib_frame_type_none = 0,
  NDIlib_frame_type_video = 1,
  NDIlib_frame_type_audio = 2,
  NDIlib_frame_type_metadata = 3,
  NDIlib_frame_type_error = 4,
  NDIlib_frame_type_status_change = 100,
  /* An enumerator this large makes the compiler give the enum at least four bytes, even where it
     is set to pick the smallest type that fits. The struct layouts depend on that width. */
  NDIlib_frame_type_max = 0x7fffffff
} NDIlib_frame_type_e;

typedef enum NDIlib_FourCC_video_type_e {
  NDIlib_FourCC_video_type_UYVY = NDI_LIB_FOURCC('U', 'Y', 'V', 'Y'),
  /* An alpha plane of one byte per pixel follows the picture: 1920x1080 with a stride of 3840
     takes 4147200 + 2073600 = 6220800 bytes. */
  NDIlib_FourCC_video_type_UYVA = NDI_LIB_FOURCC('U', 'Y', 'V', 'A'),
  NDIlib_FourCC_video_type_P216 = NDI_LIB_FOURCC('P', '2', '1', '6'),
  NDIlib_FourCC_video_type_PA16 = NDI_LIB_FOURCC('P', 'A', '1', '6'),
  NDIlib_FourCC_video_type_YV12 = NDI_LIB_FOURCC('Y', 'V', '1', '2'),
  NDIlib_FourCC_video_type_I420 = NDI_LIB_FOURCC('I', '4', '2', '0'),
  NDIlib_FourCC_video_type_NV12 = NDI_LIB_FOURCC('N', 'V', '1', '2'),
  NDIlib_FourCC_video_type_BGRA = NDI_LIB_FOURCC('B', 'G', 'R', 'A'),
  NDIlib_FourCC_video_type_BGRX = NDI_LIB_FOURCC('B', 'G', 'R', 'X'),
  NDIlib_FourCC_video_type_RGBA = NDI_LIB_FOURCC('R', 'G', 'B', 'A'),
  NDIlib_FourCC_video_type_RGBX = NDI_LIB_FOURCC('R', 'G', 'B', 'X'),
  NDIlib_FourCC_video_type_max = 0x7fffffff
} NDIlib_FourCC_video_type_e;

typedef enum NDIlib_frame_format_type_e {
  NDIlib_frame_format_type_interleaved = 0,
  NDIlib_frame_format_type_progressive = 1,
  NDIlib_frame_format_type_field_0 = 2,
  NDIlib_frame_format_type_field_1 = 3,
  NDIlib_frame_format_type_max = 0x7fffffff
} NDIlib_frame_format_type_e;

typedef enum NDIlib_recv_color_format_e {
  /* The first name is the format of frames without alpha, the second that of frames with it. The
     format can therefore differ from the one a caller expects, so read FourCC on each frame. */
  NDIlib_recv_color_format_BGRX_BGRA = 0,
  NDIlib_recv_color_format_UYVY_BGRA = 1,
  NDIlib_recv_color_format_RGBX_RGBA = 2,
  NDIlib_recv_color_format_UYVY_RGBA = 3,
  NDIlib_recv_color_format_fastest = 100,
  NDIlib_recv_color_format_best = 101,
  NDIlib_recv_color_format_max = 0x7fffffff
} NDIlib_recv_color_format_e;

typedef enum NDIlib_recv_bandwidth_e {
  /* These numbers are not a scale to compare by: audio_only (10) is greater than lowest (0),
     although lowest still carries video. */
  NDIlib_recv_bandwidth_metadata_only = -10,
  NDIlib_recv_bandwidth_audio_only = 10,
  NDIlib_recv_bandwidth_lowest = 0,
  NDIlib_recv_bandwidth_highest = 100,
  NDIlib_recv_bandwidth_max = 0x7fffffff
} NDIlib_recv_bandwidth_e;

/* Asks the runtime to fill in the timecode / timestamp itself. */
#define NDIlib_send_timecode_synthesize INT64_MAX
/* The same value as the timecode marker above. Test for it before doing arithmetic on a timestamp,
   since adding to INT64_MAX overflows. */
#define NDIlib_recv_timestamp_undefined INT64_MAX

typedef struct NDIlib_source_t {
  const char* p_ndi_name TAVO_NDI_DEFAULT(NULL);
  const char* p_url_address TAVO_NDI_DEFAULT(NULL);
} NDIlib_source_t;

typedef struct NDIlib_find_create_t {
  bool show_local_sources TAVO_NDI_DEFAULT(true);
  const char* p_groups TAVO_NDI_DEFAULT(NULL);
  const char* p_extra_ips TAVO_NDI_DEFAULT(NULL);
} NDIlib_find_create_t;

typedef struct NDIlib_recv_create_v3_t {
  NDIlib_source_t source_to_connect_to;
  NDIlib_recv_color_format_e color_format TAVO_NDI_DEFAULT(NDIlib_recv_color_format_UYVY_BGRA);
  NDIlib_recv_bandwidth_e bandwidth TAVO_NDI_DEFAULT(NDIlib_recv_bandwidth_highest);
  bool allow_video_fields TAVO_NDI_DEFAULT(true);
  const char* p_ndi_recv_name TAVO_NDI_DEFAULT(NULL);
} NDIlib_recv_create_v3_t;

/* Field order and types are the binary contract with an installed runtime, so nothing may be
   inserted or reordered. On a 64-bit system the seven 4-byte fields end at 28, padding moves
   timecode to 32, p_data follows at 40, and the struct is 72 bytes. */
typedef struct NDIlib_video_frame_v2_t {
  int xres TAVO_NDI_DEFAULT(0);
  int yres TAVO_NDI_DEFAULT(0);
  NDIlib_FourCC_video_type_e FourCC TAVO_NDI_DEFAULT(NDIlib_FourCC_video_type_UYVY);
  /* The rate is the fraction N / D, which keeps broadcast rates exact: 30000 / 1001 is about 29.97
     frames a second. */
  int frame_rate_N TAVO_NDI_DEFAULT(30000);
  int frame_rate_D TAVO_NDI_DEFAULT(1001);
  float picture_aspect_ratio TAVO_NDI_DEFAULT(0.0f);
  NDIlib_frame_format_type_e frame_format_type TAVO_NDI_DEFAULT(NDIlib_frame_format_type_progressive);
  int64_t timecode TAVO_NDI_DEFAULT(NDIlib_send_timecode_synthesize);
  uint8_t* p_data TAVO_NDI_DEFAULT(NULL);
  /* Step from row to row by this and not by the width in pixels, since rows may be padded. A
     tightly packed UYVY row of 1920 pixels is 3840 bytes. */
  int line_stride_in_bytes TAVO_NDI_DEFAULT(0);
  const char* p_metadata TAVO_NDI_DEFAULT(NULL);
  int64_t timestamp TAVO_NDI_DEFAULT(0);
} NDIlib_video_frame_v2_t;

typedef struct NDIlib_audio_frame_v2_t {
  int sample_rate TAVO_NDI_DEFAULT(48000);
  int no_channels TAVO_NDI_DEFAULT(2);
  int no_samples TAVO_NDI_DEFAULT(0);
  int64_t timecode TAVO_NDI_DEFAULT(NDIlib_send_timecode_synthesize);
  float* p_data TAVO_NDI_DEFAULT(NULL); /* planar: one channel after another */
  /* Counted in bytes although p_data points to floats: channel n starts n * stride bytes after
     p_data. With 1600 samples packed tight the stride is 6400, which is 1600 floats. */
  int channel_stride_in_bytes TAVO_NDI_DEFAULT(0);
  const char* p_metadata TAVO_NDI_DEFAULT(NULL);
  int64_t timestamp TAVO_NDI_DEFAULT(0);
} NDIlib_audio_frame_v2_t;

typedef struct NDIlib_metadata_frame_t {
  int length TAVO_NDI_DEFAULT(0);
  int64_t timecode TAVO_NDI_DEFAULT(NDIlib_send_timecode_synthesize);
  char* p_data TAVO_NDI_DEFAULT(NULL);
} NDIlib_metadata_frame_t;

typedef struct NDIlib_send_create_t {
  const char* p_ndi_name TAVO_NDI_DEFAULT(NULL);
  const char* p_groups TAVO_NDI_DEFAULT(NULL);
  /* When set, sending a video frame blocks until the frame is due at its frame rate, so the caller
     needs no timer of its own. */
  bool clock_video TAVO_NDI_DEFAULT(true);
  bool clock_audio TAVO_NDI_DEFAULT(true);
} NDIlib_send_create_t;

/* Opaque handles, one type per kind so that one cannot be passed for another.
 * Never dereferenced by the caller; a value is never reused within a process. */
typedef struct NDIlib_find_instance_type* NDIlib_find_instance_t;
typedef struct NDIlib_recv_instance_type* NDIlib_recv_instance_t;
typedef struct NDIlib_send_instance_type* NDIlib_send_instance_t;

TAVO_NDI_EXPORT bool NDIlib_initialize(void);
TAVO_NDI_EXPORT void NDIlib_destroy(void);
TAVO_NDI_EXPORT const char* NDIlib_version(void);

TAVO_NDI_EXPORT NDIlib_find_instance_t NDIlib_find_create_v2(const NDIlib_find_create_t* p_create_settings);
TAVO_NDI_EXPORT void NDIlib_find_destroy(NDIlib_find_instance_t p_instance);
/* findSource in main.cpp waits in slices of 200 ms, so that it notices its deadline and a stop
   request, and reads the list whatever this returns. */
TAVO_NDI_EXPORT bool NDIlib_find_wait_for_sources(NDIlib_find_instance_t p_instance, uint32_t timeout_in_ms);
/* The array and its strings belong to the finder, so copy what must outlast it. findSource copies
   the address before it destroys the finder, and it also allows for a NULL array. */
TAVO_NDI_EXPORT const NDIlib_source_t* NDIlib_find_get_current_sources(NDIlib_find_instance_t p_instance,
                                                                       uint32_t* p_no_sources);

TAVO_NDI_EXPORT NDIlib_recv_instance_t
NDIlib_recv_create_v3(const NDIlib_recv_create_v3_t* p_create_settings);
TAVO_NDI_EXPORT void NDIlib_recv_destroy(NDIlib_recv_instance_t p_instance);
/* The result says which of the three structs was filled. Pass NULL for a kind that is not wanted,
   as main.cpp does for audio and metadata. A captured frame holds the runtime's memory until it
   goes back through the matching free call on the same receiver. */
TAVO_NDI_EXPORT NDIlib_frame_type_e NDIlib_recv_capture_v2(NDIlib_recv_instance_t p_instance,
                                                           NDIlib_video_frame_v2_t* p_video_data,
                                                           NDIlib_audio_frame_v2_t* p_audio_data,
                                                           NDIlib_metadata_frame_t* p_metadata,
                                                           uint32_t timeout_in_ms);
TAVO_NDI_EXPORT void NDIlib_recv_free_video_v2(NDIlib_recv_instance_t p_instance,
                                               const NDIlib_video_frame_v2_t* p_video_data);
TAVO_NDI_EXPORT void NDIlib_recv_free_audio_v2(NDIlib_recv_instance_t p_instance,
                                               const NDIlib_audio_frame_v2_t* p_audio_data);
TAVO_NDI_EXPORT void NDIlib_recv_free_metadata(NDIlib_recv_instance_t p_instance,
                                               const NDIlib_metadata_frame_t* p_metadata);

/* Frames of each kind a receiver has counted since it connected. */
typedef struct NDIlib_recv_performance_t {
  int64_t video_frames;
  int64_t audio_frames;
  int64_t metadata_frames;
} NDIlib_recv_performance_t;

/* p_total: the frames that arrived from the source; p_dropped: the frames that
 * did not reach the caller (lost before the receiver, or dropped by it).
 * Either may be NULL. A runtime that does not count leaves both untouched. */
TAVO_NDI_EXPORT void NDIlib_recv_get_performance(NDIlib_recv_instance_t p_instance,
                                                 NDIlib_recv_performance_t* p_total,
                                                 NDIlib_recv_performance_t* p_dropped);

TAVO_NDI_EXPORT NDIlib_send_instance_t NDIlib_send_create(const NDIlib_send_create_t* p_create_settings);
TAVO_NDI_EXPORT void NDIlib_send_destroy(NDIlib_send_instance_t p_instance);
/* The picture is read during the call, so the caller may reuse p_data once it returns. */
TAVO_NDI_EXPORT void NDIlib_send_send_video_v2(NDIlib_send_instance_t p_instance,
                                               const NDIlib_video_frame_v2_t* p_video_data);
TAVO_NDI_EXPORT void NDIlib_send_send_audio_v2(NDIlib_send_instance_t p_instance,
                                               const NDIlib_audio_frame_v2_t* p_audio_data);
TAVO_NDI_EXPORT int NDIlib_send_get_no_connections(NDIlib_send_instance_t p_instance, uint32_t timeout_in_ms);

#ifdef __cplusplus
}
#endif

#undef TAVO_NDI_DEFAULT

#endif /* TAVO_NDI_H */
