// Runs the C API through whatever backend TAVO_NDI_RUNTIME and the installed
// runtime search choose, and prints what happened for loader_test.
//   loader_probe report       the backend report and NDIlib_initialize's result
//   loader_probe unavailable  every call must fail cleanly (no runtime)
//   loader_probe roundtrip    send, find and receive one video frame
#include "tavo_ndi.h"
#include "tavo_ndi_ext.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each mode drives the C API and reports through printed lines and the exit status. Failed
// expectations go through check, which prints a FAILED line and adds to the shared failures
// counter; unavailable and roundtrip turn that counter into status 1, while report checks nothing
// and returns 0. In roundtrip a feeder thread keeps sending while the main thread finds the source
// and captures a frame. That thread borrows the sender and the pixels, so it must be joined before
// either goes away.
int failures = 0;

// Does not stop at a failure, so one run lists everything that went wrong. It runs on the main
// thread only, which is why failures needs no lock.
void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++failures;
  }
}

// Returns 0 even when initialize is false: that is an expected outcome in some cases, and the
// caller judges it from the printed text.
int report() {
  std::printf("report: %s\n", tavo_ndi_backend_report());
  std::printf("initialize: %s\n", NDIlib_initialize() ? "true" : "false");
  return 0;
}

// Each create call must give null, and that null handle is then passed on purpose to the calls
// that take it.
int unavailable() {
  std::printf("report: %s\n", tavo_ndi_backend_report());
  check(!NDIlib_initialize(), "initialize is false");
  check(NDIlib_version() != nullptr, "version is text");
  NDIlib_find_instance_t finder = NDIlib_find_create_v2(nullptr);
  check(!finder, "find_create_v2 is null");
  check(!NDIlib_find_wait_for_sources(finder, 10), "wait_for_sources is false");
  // Starts at a value other than 0, so that finding 0 afterwards proves the failing call wrote it.
  uint32_t count = 99;
  check(!NDIlib_find_get_current_sources(finder, &count) && count == 0, "no current sources");
  NDIlib_find_destroy(finder);

  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to.p_ndi_name = "HOST (nothing)";
  settings.source_to_connect_to.p_url_address = "127.0.0.1:1";
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
  check(!receiver, "recv_create_v3 is null");
  NDIlib_video_frame_v2_t video;
  NDIlib_audio_frame_v2_t audio;
  NDIlib_metadata_frame_t metadata;
  check(NDIlib_recv_capture_v2(receiver, &video, &audio, &metadata, 10) == NDIlib_frame_type_error,
        "capture is an error frame");
  check(!video.p_data && !audio.p_data && !metadata.p_data, "capture leaves the frames empty");
  // These calls return nothing to check. Getting past them is the test: a crash would keep the
  // process from exiting with 0.
  NDIlib_recv_free_video_v2(receiver, &video);
  NDIlib_recv_free_audio_v2(receiver, &audio);
  NDIlib_recv_free_metadata(receiver, &metadata);
  NDIlib_recv_destroy(receiver);

  NDIlib_send_create_t sendSettings;
  sendSettings.p_ndi_name = "nothing";
  NDIlib_send_instance_t sender = NDIlib_send_create(&sendSettings);
  check(!sender, "send_create is null");
  // 16 x 16 pixels at two bytes each, 512 bytes in rows of 32, so the frame is well filled in and
  // the null sender is the reason nothing is sent.
  std::vector<uint8_t> pixels(16 * 16 * 2);
  video.xres = video.yres = 16;
  video.p_data = pixels.data();
  video.line_stride_in_bytes = 32;
  NDIlib_send_send_video_v2(sender, &video);
  NDIlib_send_send_audio_v2(sender, &audio);
  check(NDIlib_send_get_no_connections(sender, 10) == 0, "no connections");
  check(!tavo_ndi_send_get_url(sender), "no sender URL");
  NDIlib_send_destroy(sender);
  NDIlib_destroy();
  return failures ? 1 : 0;
}

// At two bytes a pixel a row is 128 bytes and the whole picture 4608.
constexpr int kWidth = 64;
constexpr int kHeight = 36;

// Keeps the low eight bits: offset 36 gives 255, offset 37 gives 262, stored as 6. The pattern
// repeats every 256 bytes, so neighbouring rows of 128 bytes differ and a picture shifted by one
// row would not compare equal.
uint8_t patternByte(int offset) {
  return static_cast<uint8_t>(offset * 7 + 3);
}

int roundtrip() {
  using namespace std::chrono;
  std::printf("report: %s\n", tavo_ndi_backend_report());
  check(NDIlib_initialize(), "initialize is true");

  NDIlib_send_create_t sendSettings;
  sendSettings.p_ndi_name = "loader probe";
  NDIlib_send_instance_t sender = NDIlib_send_create(&sendSettings);
  check(sender != nullptr, "send_create gives a sender");
  // Everything below needs a sender. The feeder has not started yet, so there is no thread to join
  // on this way out.
  if (!sender)
    return 1;

  std::vector<uint8_t> pixels(kWidth * kHeight * 2);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = patternByte(static_cast<int>(i));
  std::atomic<bool> sending{true};
  // Captures by reference, so pixels, sender and sending must stay alive until the join. The
  // pixels are filled before the thread starts and only read from then on, which lets the main
  // thread compare against them without a lock.
  std::thread feeder([&] {
    NDIlib_video_frame_v2_t frame;
    frame.xres = kWidth;
    frame.yres = kHeight;
    frame.FourCC = NDIlib_FourCC_video_type_UYVY;
    frame.frame_rate_N = 30;
    frame.frame_rate_D = 1;
    frame.p_data = pixels.data();
    frame.line_stride_in_bytes = kWidth * 2;
    while (sending) {
      NDIlib_send_send_video_v2(sender, &frame);
      std::this_thread::sleep_for(milliseconds(5)); // whether or not the runtime clocks it
    }
  });

  NDIlib_find_instance_t finder = NDIlib_find_create_v2(nullptr);
  check(finder != nullptr, "find_create_v2 gives a finder");
  NDIlib_source_t found;
  std::string name, url;
  // Up to 30 seconds here and 30 more for the capture, each overrun by at most about one wait of a
  // second. A caller's time limit for this mode has to allow for both.
  const auto deadline = steady_clock::now() + seconds(30);
  while (finder && name.empty() && steady_clock::now() < deadline) {
    NDIlib_find_wait_for_sources(finder, 1000);
    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder, &count);
    for (uint32_t i = 0; i < count; ++i) {
      const std::string candidate = sources[i].p_ndi_name ? sources[i].p_ndi_name : "";
      // 14 is the length of "(loader probe)". For "HOST (loader probe)", 19 characters, the
      // comparison starts at 5. The size test comes first because size() - 14 would wrap around
      // for a shorter name.
      if (candidate.size() > 14 && candidate.compare(candidate.size() - 14, 14, "(loader probe)") == 0) {
        // Copied into strings because the loop may ask the finder for a new list, and the receiver
        // settings need the text later.
        name = candidate;
        url = sources[i].p_url_address ? sources[i].p_url_address : "";
      }
    }
  }
  check(!name.empty(), "the sender is found");
  std::printf("found: %s at %s\n", name.c_str(), url.c_str());

  bool received = false;
  // Without a source there is nothing to connect to. received then stays false, and the feeder is
  // still stopped and joined below.
  if (!name.empty()) {
    NDIlib_recv_create_v3_t settings;
    // found only borrows the text, so name and url must not change or go away while it is in use.
    found.p_ndi_name = name.c_str();
    found.p_url_address = url.c_str();
    settings.source_to_connect_to = found;
    settings.p_ndi_recv_name = "loader probe receiver";
    NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
    check(receiver != nullptr, "recv_create_v3 gives a receiver");
    const auto until = steady_clock::now() + seconds(30);
    while (receiver && !received && steady_clock::now() < until) {
      NDIlib_video_frame_v2_t video;
      const NDIlib_frame_type_e type = NDIlib_recv_capture_v2(receiver, &video, nullptr, nullptr, 1000);
      // A wait that ends without a frame is no failure yet; the loop tries again until its
      // deadline.
      if (type != NDIlib_frame_type_video)
        continue;
      received = true;
      check(video.xres == kWidth && video.yres == kHeight, "the frame has the sent size");
      check(video.FourCC == NDIlib_FourCC_video_type_UYVY, "the frame is UYVY");
      // The flat comparison below is right only for rows of exactly 128 bytes without padding.
      // With null data or another stride same starts false and no pixel is read.
      bool same = video.p_data && video.line_stride_in_bytes == kWidth * 2;
      for (int i = 0; same && i < kWidth * kHeight * 2; ++i)
        same = video.p_data[i] == pixels[i];
      check(same, "the frame holds the sent pixels");
      NDIlib_recv_free_video_v2(receiver, &video);
    }
    // Left untouched (-1) by a runtime that does not count.
    NDIlib_recv_performance_t total{-1, -1, -1}, dropped{-1, -1, -1};
    NDIlib_recv_get_performance(receiver, &total, &dropped);
    if (total.video_frames < 0)
      std::printf("performance: unknown\n");
    else
      std::printf("performance: video %lld, dropped %lld\n", static_cast<long long>(total.video_frames),
                  static_cast<long long>(dropped.video_frames));
    int64_t lost = -1, inside = -1;
    // The return value tells whether the runtime can split the drops by cause at all; loader_test
    // expects the "unknown" line from the older runtime.
    if (tavo_ndi_recv_get_video_drops(receiver, &lost, &inside))
      std::printf("drops by cause: lost before %lld, dropped inside %lld\n", static_cast<long long>(lost),
                  static_cast<long long>(inside));
    else
      std::printf("drops by cause: unknown\n");
    NDIlib_recv_destroy(receiver);
  }
  check(received, "a video frame arrives");

  // The order matters: stop the loop, wait for the thread, then destroy the sender. Destroyed
  // earlier, the sender could still be in use by a send in the feeder.
  sending = false;
  feeder.join();
  NDIlib_find_destroy(finder);
  NDIlib_send_destroy(sender);
  NDIlib_destroy();
  return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "report";
  // Stays 2 for an unknown mode, which keeps a wrong call apart from failed checks (1).
  int status = 2;
  if (mode == "report")
    status = report();
  else if (mode == "unavailable")
    status = unavailable();
  else if (mode == "roundtrip")
    status = roundtrip();
  else
    std::fprintf(stderr, "usage: loader_probe report|unavailable|roundtrip\n");
  // Into a pipe stdout is block buffered. Flushing here gets the lines out before exit handlers
  // and static destructors run.
  std::fflush(stdout);
  return status;
}
