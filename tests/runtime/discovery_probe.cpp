// Test helper: a finder that prints its list on every change, and with
// --receive takes one video frame from each source that appears.
//   discovery_probe [--receive]
// Output: "list N", then N lines "NAME @ URL"; "received NAME WxH" or
// "unreceived NAME", and when the sender refused it " (refused STATUS)".
// Runs until SIGTERM/SIGINT.
#include "tavo_ndi_ext.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {
volatile std::sig_atomic_t stopping = 0;
extern "C" void onSignal(int) {
  stopping = 1;
}

void receiveOne(const NDIlib_source_t& source) {
  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to = source;
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
  NDIlib_video_frame_v2_t video;
  NDIlib_frame_type_e type = NDIlib_frame_type_none;
  for (int i = 0; receiver && i < 20 && type != NDIlib_frame_type_video && type != NDIlib_frame_type_error;
       ++i)
    type = NDIlib_recv_capture_v2(receiver, &video, nullptr, nullptr, 1000);
  if (type == NDIlib_frame_type_video) {
    std::printf("received %s %dx%d\n", source.p_ndi_name, video.xres, video.yres);
    NDIlib_recv_free_video_v2(receiver, &video);
  } else {
    tavo_ndi_recv_connection_e state = tavo_ndi_recv_connection_connecting;
    uint32_t refusal = 0;
    tavo_ndi_recv_get_connection(receiver, &state, &refusal);
    if (state == tavo_ndi_recv_connection_refused)
      std::printf("unreceived %s (refused %u)\n", source.p_ndi_name, refusal);
    else
      std::printf("unreceived %s\n", source.p_ndi_name);
  }
  std::fflush(stdout);
  NDIlib_recv_destroy(receiver);
}
} // namespace

int main(int argc, char** argv) {
  const bool receive = argc > 1 && std::strcmp(argv[1], "--receive") == 0;
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);
  if (!NDIlib_initialize())
    return 1;
  NDIlib_find_instance_t finder = NDIlib_find_create_v2(nullptr);
  if (!finder) {
    std::fprintf(stderr, "discovery_probe: no finder\n");
    return 1;
  }
  std::printf("list 0\n");
  std::fflush(stdout);
  std::set<std::string> received;
  while (!stopping) {
    if (!NDIlib_find_wait_for_sources(finder, 500))
      continue;
    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder, &count);
    std::printf("list %u\n", count);
    for (uint32_t i = 0; i < count; ++i)
      std::printf("%s @ %s\n", sources[i].p_ndi_name, sources[i].p_url_address);
    std::fflush(stdout);
    for (uint32_t i = 0; receive && i < count; ++i)
      if (received.insert(sources[i].p_ndi_name).second)
        receiveOne(sources[i]);
  }
  NDIlib_find_destroy(finder);
  return 0;
}
