// tavo-analysis: receives one NDI source for a given time and prints, once a
// second, its video data rate and the times between its frames, in the lines
// the Tavo window reads (see analysisUsage()). Built only on the NDI C API and
// our extension header, so it runs over an installed NDI runtime too.
#include "analysisoptions.h"
#include "receivemeter.h"

#include "tavo_ndi_ext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace tavo::analysis;
using SteadyClock = std::chrono::steady_clock;

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onSignal(int) {
  stopRequested = true;
}

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

std::string localTimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const int ms =
      int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return timeStamp(local.tm_hour, local.tm_min, local.tm_sec, ms);
}

void printLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout); // a reader sees each line as soon as it is written
}

// The size of a frame as delivered, uncompressed.
int64_t uncompressedSize(const NDIlib_video_frame_v2_t& frame) {
  const int64_t plane = int64_t(frame.line_stride_in_bytes) * frame.yres;
  switch (frame.FourCC) {
  case NDIlib_FourCC_video_type_UYVA:
    return plane + int64_t(frame.xres) * frame.yres; // alpha plane after the picture
  case NDIlib_FourCC_video_type_YV12:
  case NDIlib_FourCC_video_type_I420:
  case NDIlib_FourCC_video_type_NV12:
    return plane * 3 / 2;
  case NDIlib_FourCC_video_type_P216:
    return plane * 2;
  case NDIlib_FourCC_video_type_PA16:
    return plane * 3;
  default:
    return plane;
  }
}

// The full source record of `name`, looked for until timeoutMs has passed.
bool findSource(const std::string& name, int timeoutMs, std::string* url) {
  NDIlib_find_create_t settings;
  settings.show_local_sources = true;
  NDIlib_find_instance_t finder = NDIlib_find_create_v2(&settings);
  if (!finder)
    return false;
  bool found = false;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  while (!found && !stopRequested && SteadyClock::now() < deadline) {
    NDIlib_find_wait_for_sources(finder, 200);
    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder, &count);
    for (uint32_t i = 0; sources && i < count && !found; ++i) {
      if (sources[i].p_ndi_name && name == sources[i].p_ndi_name) {
        *url = sources[i].p_url_address ? sources[i].p_url_address : "";
        found = true;
      }
    }
  }
  NDIlib_find_destroy(finder);
  return found;
}

} // namespace

int main(int argc, char** argv) {
  const ParsedAnalysisOptions parsed = parseAnalysisOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok) {
    std::fprintf(stderr, "tavo-analysis: %s\n\n%s", parsed.error.c_str(), analysisUsage().c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(analysisUsage().c_str(), stdout);
    return 0;
  }
  const AnalysisOptions& options = parsed.options;

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  if (!NDIlib_initialize()) {
    std::fprintf(stderr, "tavo-analysis: the NDI runtime cannot run on this machine\n");
    return 1;
  }
  std::string url;
  if (!findSource(options.source, options.findTimeoutMs, &url)) {
    std::fprintf(stderr, "tavo-analysis: no NDI source named \"%s\" found within %d s\n",
                 options.source.c_str(), options.findTimeoutMs / 1000);
    NDIlib_destroy();
    return 1;
  }

  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to.p_ndi_name = options.source.c_str();
  settings.source_to_connect_to.p_url_address = url.empty() ? nullptr : url.c_str();
  settings.color_format = NDIlib_recv_color_format_UYVY_BGRA;
  settings.bandwidth = NDIlib_recv_bandwidth_highest;
  settings.p_ndi_recv_name = "tavo-analysis";
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
  if (!receiver) {
    std::fprintf(stderr, "tavo-analysis: cannot create a receiver for \"%s\"\n", options.source.c_str());
    NDIlib_destroy();
    return 1;
  }

  // The built-in runtime counts the bytes it reads; an installed NDI runtime
  // does not, and there the frames' uncompressed size stands in.
  int64_t bytesSoFar = 0;
  const bool countsBytes = tavo_ndi_recv_get_video_bytes(receiver, &bytesSoFar);
  std::printf("tavo-analysis: receiving \"%s\" for %d s (%s); data rate from %s\n", options.source.c_str(),
              options.seconds, tavo_ndi_backend_report(),
              countsBytes ? "the bytes received"
                          : "the frames' uncompressed size (this runtime counts no bytes)");
  std::fflush(stdout);

  ReceiveMeter meter;
  const int64_t startNs = nowNs();
  const int64_t endNs = startNs + int64_t(options.seconds) * 1000000000;
  int64_t nextReportNs = startNs + 1000000000;
  meter.start(startNs);
  while (!stopRequested) {
    const int64_t now = nowNs();
    if (now >= nextReportNs) {
      int64_t bytes = bytesSoFar;
      if (countsBytes && tavo_ndi_recv_get_video_bytes(receiver, &bytes)) {
        meter.addBytes(bytes - bytesSoFar);
        bytesSoFar = bytes;
      }
      const SecondReport report = meter.close(now);
      const std::string stamp = localTimeStamp();
      printLine(dataRateLine(stamp, report.megabytesPerSecond));
      if (report.intervals > 0)
        printLine(receiveLine(stamp, report));
      nextReportNs += 1000000000;
      if (nextReportNs <= now) // the machine stalled: report from now on
        nextReportNs = now + 1000000000;
    }
    if (now >= endNs)
      break;
    const int64_t waitNs = std::min(nextReportNs, endNs) - now;
    const uint32_t waitMs = uint32_t(std::max<int64_t>(1, std::min<int64_t>(100, waitNs / 1000000)));
    NDIlib_video_frame_v2_t video;
    if (NDIlib_recv_capture_v2(receiver, &video, nullptr, nullptr, waitMs) == NDIlib_frame_type_video) {
      meter.frame(nowNs(), countsBytes ? 0 : uncompressedSize(video));
      NDIlib_recv_free_video_v2(receiver, &video);
    }
  }
  NDIlib_recv_destroy(receiver);
  NDIlib_destroy();
  return 0;
}
