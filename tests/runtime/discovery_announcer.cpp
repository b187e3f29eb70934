// Test helper: announces sources until SIGTERM/SIGINT (then says goodbye and
// exits) or SIGKILL (then says nothing).
//   discovery_announcer NAME...           announces "HOST (NAME)" directly
//   discovery_announcer --senders NAME... real NDI senders, streaming a small
//                                         raw picture
// Prints "FULL NAME @ URL" per source, then "ready".
#include "finder.h"
#include "tavo_ndi.h"
#include "tavo_ndi_ext.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Sets up one source per name, reports them on stdout and then sleeps until a signal asks it to
// stop. In sender mode a second thread keeps sending the same picture through all senders in turn.
// On the way out that thread ends first, then the sources are withdrawn or destroyed.
int main(int argc, char** argv) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Blocked before any thread starts, because new threads inherit the mask. Otherwise a signal
  // could end the process by default instead of waiting for sigwait.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  int first = 1;
  const bool senders = argc > 1 && std::strcmp(argv[1], "--senders") == 0;
  if (senders)
    ++first;
  std::vector<uint64_t> ids;
  std::vector<NDIlib_send_instance_t> instances;
  for (int i = first; i < argc; ++i) {
    const std::string full = tavo::builtin::localHostName() + " (" + argv[i] + ")";
    if (senders) {
      NDIlib_send_create_t settings;
      settings.p_ndi_name = argv[i];
      NDIlib_send_instance_t sender = NDIlib_send_create(&settings);
      const char* url = sender ? tavo_ndi_send_get_url(sender) : nullptr;
      if (!url) {
        std::fprintf(stderr, "cannot create sender %s\n", argv[i]);
        return 2;
      }
      instances.push_back(sender);
      std::printf("%s @ %s\n", full.c_str(), url);
    } else {
      // The ports count up from 40001, so two names get 40001 and 40002.
      const uint16_t port = uint16_t(40000 + i - first + 1);
      const uint64_t id = tavo::builtin::announceSource(full, port);
      if (!id) {
        std::fprintf(stderr, "cannot announce %s\n", full.c_str());
        return 2;
      }
      ids.push_back(id);
      std::printf("%s @ 127.0.0.1:%u\n", full.c_str(), unsigned(port));
    }
  }
  std::printf("ready\n");
  // Output to a pipe is buffered, so without the flush a waiting parent would not see the ready
  // line.
  std::fflush(stdout);

  std::atomic<bool> running{true};
  std::thread streaming([&] {
    std::vector<uint8_t> picture(64 * 36 * 2, 0x80);
    NDIlib_video_frame_v2_t frame;
    frame.xres = 64;
    frame.yres = 36;
    frame.FourCC = NDIlib_FourCC_video_type_UYVY;
    frame.p_data = picture.data();
    frame.line_stride_in_bytes = 64 * 2;
    while (running && !instances.empty())
      for (NDIlib_send_instance_t sender : instances)
        NDIlib_send_send_video_v2(sender, &frame); // paced by clock_video
  });

  int signal = 0;
  sigwait(&signals, &signal);
  running = false;
  // The thread must be finished before the senders it uses are destroyed.
  streaming.join();
  for (uint64_t id : ids)
    tavo::builtin::withdrawSource(id);
  for (NDIlib_send_instance_t sender : instances)
    NDIlib_send_destroy(sender);
  return 0;
}
