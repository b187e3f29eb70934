// Counts heap allocations while a sender and a receiver in this process
// stream steadily: no frame memory is to be allocated per frame. Small
// bookkeeping allocations inside libavcodec (a few AVBufferRefs per decoded
// frame) are counted apart; its encoder also allocates each packet, so live
// SpeedHQ sending is measured but not judged.
//   stream_allocations raw|prepared|speedhq
// Prints the counts and exits 0 when fewer than one frame in four made a
// frame-sized (>= 4 KiB) allocation.
#include "tavo_ndi.h"
#include "tavo_ndi_ext.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <thread>
#include <vector>

// Every allocation of the process, libraries included, comes through here.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> large{0};
constexpr size_t kLarge = 4096;
void count(size_t size) {
  if (!counting.load(std::memory_order_relaxed))
    return;
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (size >= kLarge)
    large.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

// Exported, so that the libraries' calls land here as well.
#define COUNTED extern "C" __attribute__((visibility("default")))
COUNTED void* malloc(size_t size) {
  count(size);
  return __libc_malloc(size);
}
COUNTED void* calloc(size_t n, size_t size) {
  count(n * size);
  return __libc_calloc(n, size);
}
COUNTED void* realloc(void* p, size_t size) {
  count(size);
  return __libc_realloc(p, size);
}
COUNTED void* memalign(size_t alignment, size_t size) {
  count(size);
  return __libc_memalign(alignment, size);
}
COUNTED void* aligned_alloc(size_t alignment, size_t size) {
  count(size);
  return __libc_memalign(alignment, size);
}
COUNTED int posix_memalign(void** out, size_t alignment, size_t size) {
  count(size);
  *out = __libc_memalign(alignment, size);
  return *out ? 0 : ENOMEM;
}
COUNTED void free(void* p) {
  __libc_free(p);
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "raw";
  setenv("TAVO_NDI_CODEC", std::strcmp(mode, "raw") == 0 ? "raw" : "speedhq", 1);
  const int xres = 640, yres = 360, warmUp = 60, measured = 240;

  NDIlib_send_create_t sendSettings;
  sendSettings.p_ndi_name = "allocations";
  sendSettings.clock_video = true;
  NDIlib_send_instance_t sender = NDIlib_send_create(&sendSettings);
  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to.p_url_address = tavo_ndi_send_get_url(sender);
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);

  std::vector<uint8_t> picture(size_t(xres) * yres * 2);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = uint8_t((i * 7) ^ (i >> 9));
  NDIlib_video_frame_v2_t video;
  video.xres = xres;
  video.yres = yres;
  video.FourCC = NDIlib_FourCC_video_type_UYVY;
  video.frame_rate_N = 240; // quick, still paced
  video.frame_rate_D = 1;
  video.p_data = picture.data();
  tavo_ndi_prepared_video_t* prepared =
      std::strcmp(mode, "prepared") == 0 ? tavo_ndi_send_prepare_video(sender, &video) : nullptr;

  // Audio alongside, as a real source sends it: its buffers share the pool.
  std::vector<float> samples(2 * 200, 0.5f);
  NDIlib_audio_frame_v2_t audio;
  audio.no_samples = 200;
  audio.p_data = samples.data();

  std::atomic<bool> stop{false};
  std::thread sending([&] {
    while (!stop) {
      if (prepared)
        tavo_ndi_send_send_prepared(sender, prepared);
      else
        NDIlib_send_send_video_v2(sender, &video);
      NDIlib_send_send_audio_v2(sender, &audio);
    }
  });

  int frames = 0, idle = 0;
  while (frames < warmUp + measured && idle < 30) {
    if (frames == warmUp)
      counting = true;
    NDIlib_video_frame_v2_t frame;
    const NDIlib_frame_type_e type = NDIlib_recv_capture_v2(receiver, &frame, nullptr, nullptr, 1000);
    if (type == NDIlib_frame_type_error)
      break;
    if (type != NDIlib_frame_type_video) {
      ++idle;
      continue;
    }
    NDIlib_recv_free_video_v2(receiver, &frame);
    ++frames;
  }
  counting = false;
  stop = true;
  sending.join();
  NDIlib_recv_destroy(receiver);
  tavo_ndi_prepared_video_free(prepared);
  NDIlib_send_destroy(sender);

  const int counted = frames - warmUp;
  std::printf("%s: frames %d, allocations %ld, of them >= 4 KiB %ld\n", mode, counted, allocations.load(),
              large.load());
  const bool judged = std::strcmp(mode, "speedhq") != 0;
  return counted == measured && (!judged || large.load() < counted / 4) ? 0 : 1;
}
