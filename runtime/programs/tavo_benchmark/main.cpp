// tavo-benchmark: how many 1920x1080 60 fps SpeedHQ streams this machine can
// receive and decode at full rate. Senders inside this process replay frames
// compressed once, so that their cost stays small; receivers connect to them
// over loopback and decode every frame as Tavo's receivers do. Everything it
// starts is a thread of this process, so nothing outlives it. The method is
// in docs/tools.md.
#include "streamsearch.h"

#include "patternrenderer.h"
#include "tavo_ndi_ext.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tavo::benchmark;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRate = 60;
constexpr int kLoopFrames = 30;
// The steps end by then; closing the streams and the result line follow.
constexpr auto kBudget = std::chrono::seconds(22);
constexpr auto kMeasure = std::chrono::milliseconds(2500);
constexpr auto kSettle = std::chrono::milliseconds(500);

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onSignal(int) {
  stopRequested = true;
}

// Frames sent between two received ones, by the gap between their send times
// (100 ns units).
int64_t framesMissing(int64_t gap) {
  constexpr double period = 1e7 / kRate;
  return std::max<int64_t>(0, std::llround(double(gap) / period) - 1);
}

void printLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

NDIlib_video_frame_v2_t videoFrame(uint8_t* picture) {
  NDIlib_video_frame_v2_t frame;
  frame.xres = kWidth;
  frame.yres = kHeight;
  frame.FourCC = NDIlib_FourCC_video_type_UYVY;
  frame.frame_rate_N = kRate;
  frame.frame_rate_D = 1;
  frame.picture_aspect_ratio = float(kWidth) / float(kHeight);
  frame.p_data = picture;
  frame.line_stride_in_bytes = kWidth * 2;
  return frame;
}

// The frames every sender replays: compressed once when the runtime can keep
// them (the built-in one), else the pictures, which the runtime then
// compresses at each send.
struct FrameLoop {
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<tavo_ndi_prepared_video_t*> prepared;
  ~FrameLoop() {
    for (tavo_ndi_prepared_video_t* p : prepared)
      tavo_ndi_prepared_video_free(p);
  }
  size_t size() const { return prepared.empty() ? pictures.size() : prepared.size(); }
};

// One sender, and one receiver that connects to it by address.
class Stream {
public:
  Stream(int index, const FrameLoop& loop)
      : loop_(loop) {
    const std::string name = "Tavo Benchmark " + std::to_string(index + 1);
    NDIlib_send_create_t sendSettings;
    sendSettings.p_ndi_name = name.c_str();
    sendSettings.clock_video = true; // the runtime paces each send at 60 fps
    sender_ = NDIlib_send_create(&sendSettings);
    if (!sender_)
      return;
    const char* url = tavo_ndi_send_get_url(sender_);
    NDIlib_recv_create_v3_t recvSettings;
    recvSettings.source_to_connect_to.p_ndi_name = nullptr;
    recvSettings.source_to_connect_to.p_url_address = url;
    recvSettings.color_format = NDIlib_recv_color_format_UYVY_BGRA;
    recvSettings.bandwidth = NDIlib_recv_bandwidth_highest;
    recvSettings.p_ndi_recv_name = "tavo-benchmark";
    if (!url) { // not the built-in runtime: the receiver finds the sender by name
      fullName_ = name;
      recvSettings.source_to_connect_to.p_ndi_name = fullName_.c_str();
    }
    receiver_ = NDIlib_recv_create_v3(&recvSettings);
    if (!receiver_)
      return;
    sending_ = std::thread([this] { send(); });
    receiving_ = std::thread([this] { receive(); });
  }
  ~Stream() {
    stop_ = true;
    if (sending_.joinable())
      sending_.join();
    if (receiving_.joinable())
      receiving_.join();
    if (receiver_)
      NDIlib_recv_destroy(receiver_);
    if (sender_)
      NDIlib_send_destroy(sender_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  bool ok() const { return sender_ && receiver_; }
  int64_t frames() const { return frames_.load(); }
  int64_t lost() const { return lost_.load(); }

private:
  void send() {
    for (size_t i = 0; !stop_ && !stopRequested; ++i) {
      const size_t at = i % loop_.size();
      if (!loop_.prepared.empty()) {
        tavo_ndi_send_send_prepared(sender_, loop_.prepared[at]);
      } else {
        const NDIlib_video_frame_v2_t frame = videoFrame(const_cast<uint8_t*>(loop_.pictures[at].data()));
        NDIlib_send_send_video_v2(sender_, &frame);
      }
    }
  }
  // Counts the frames received, and the frames lost on the way by the gaps
  // between the send times they carry.
  void receive() {
    int64_t lastTimestamp = -1;
    while (!stop_ && !stopRequested) {
      NDIlib_video_frame_v2_t video;
      if (NDIlib_recv_capture_v2(receiver_, &video, nullptr, nullptr, 200) == NDIlib_frame_type_video) {
        if (lastTimestamp >= 0 && video.timestamp != NDIlib_recv_timestamp_undefined)
          lost_ += framesMissing(video.timestamp - lastTimestamp);
        lastTimestamp = video.timestamp;
        frames_++;
        NDIlib_recv_free_video_v2(receiver_, &video);
      }
    }
  }

  const FrameLoop& loop_;
  std::string fullName_;
  NDIlib_send_instance_t sender_ = nullptr;
  NDIlib_recv_instance_t receiver_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> frames_{0};
  std::atomic<int64_t> lost_{0};
  std::thread sending_;
  std::thread receiving_;
};

bool prepareLoop(FrameLoop& loop) {
  NDIlib_send_create_t settings;
  settings.p_ndi_name = "Tavo Benchmark encoder";
  settings.clock_video = false;
  NDIlib_send_instance_t encoder = NDIlib_send_create(&settings);
  if (!encoder)
    return false;
  tavo::source::PatternRenderer renderer(kWidth, kHeight);
  for (int i = 0; i < kLoopFrames && !stopRequested; ++i) {
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 2);
    renderer.render(i, picture.data(), kWidth * 2);
    const NDIlib_video_frame_v2_t frame = videoFrame(picture.data());
    if (tavo_ndi_prepared_video_t* prepared = tavo_ndi_send_prepare_video(encoder, &frame))
      loop.prepared.push_back(prepared);
    loop.pictures.push_back(std::move(picture));
  }
  if (loop.prepared.size() == loop.pictures.size())
    loop.pictures.clear();
  else
    loop.prepared.clear(); // leaks nothing: none or all were prepared
  NDIlib_send_destroy(encoder);
  return loop.size() > 0;
}

} // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("Usage: tavo-benchmark\n\n"
                  "Measures within 25 s how many 1920x1080 60 fps SpeedHQ streams this\n"
                  "machine receives and decodes at full rate, and prints:\n"
                  "  Preparing : N CPU cores detected.\n"
                  "  Step K : one line per stream count tried\n"
                  "  **** Results : N Streams of 1080p ****\n");
      return 0;
    }
    std::fprintf(stderr, "tavo-benchmark: unknown argument \"%s\" (try --help)\n", argv[i]);
    return 2;
  }
  const auto started = Clock::now();
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  printLine(coresLine(cores));

  // The streams stay on this machine: no announce on the LAN, no server.
  unsetenv("TAVO_NDI_MULTICAST");
  unsetenv("TAVO_NDI_DISCOVERY");
  setenv("TAVO_NDI_CODEC", "speedhq", 1);
  if (!NDIlib_initialize()) {
    std::fprintf(stderr, "tavo-benchmark: the NDI runtime cannot run on this machine\n");
    printLine(resultsLine(0));
    return 1;
  }

  int best = 0;
  {
    FrameLoop loop;
    if (!prepareLoop(loop)) {
      std::fprintf(stderr, "tavo-benchmark: cannot create a sender\n");
    } else {
      if (loop.prepared.empty())
        printLine("Note : this NDI runtime compresses every frame it sends, so the senders' cost is "
                  "part of the figure");
      std::vector<std::unique_ptr<Stream>> streams;
      StreamSearch search(std::min(cores * 4, 256));
      int step = 0;
      while (!search.done() && !stopRequested) {
        const int want = search.next();
        // Stop searching when the step cannot end within the budget.
        const auto stepCost =
            kSettle + kMeasure + std::chrono::milliseconds(40 * std::max(0, want - int(streams.size())));
        if (Clock::now() + stepCost > started + kBudget)
          break;
        streams.resize(std::min(streams.size(), size_t(want)));
        bool created = true;
        while (int(streams.size()) < want && created) {
          streams.push_back(std::make_unique<Stream>(int(streams.size()), loop));
          created = streams.back()->ok();
        }
        if (!created) {
          std::fprintf(stderr, "tavo-benchmark: cannot create stream %d\n", want);
          search.report(want, false);
          streams.pop_back();
          continue;
        }
        // Settle: every receiver connected and delivering.
        const auto settleUntil = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < settleUntil && !stopRequested &&
               std::any_of(streams.begin(), streams.end(), [](const auto& s) { return s->frames() == 0; }))
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(kSettle);

        std::vector<int64_t> before, lostBefore;
        for (const auto& s : streams) {
          before.push_back(s->frames());
          lostBefore.push_back(s->lost());
        }
        const double cpuBefore = cpuSeconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(kMeasure);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = (cpuSeconds() - cpuBefore) / seconds;
        StepFigures figures;
        figures.streams = want;
        figures.lowestFps = 1e9;
        for (size_t i = 0; i < streams.size(); ++i) {
          const int64_t frames = streams[i]->frames() - before[i];
          const int64_t lost = streams[i]->lost() - lostBefore[i];
          figures.lowestFps = std::min(figures.lowestFps, double(frames) / seconds);
          figures.meanFps += double(frames) / seconds / double(streams.size());
          if (frames + lost > 0)
            figures.worstLostShare = std::max(figures.worstLostShare, double(lost) / double(frames + lost));
        }
        figures.cpuCores = cpu;
        const bool full = atFullRate(figures, kRate);
        printLine(stepLine(++step, figures, cores));
        search.report(want, full);
      }
      best = search.best();
    }
  }
  NDIlib_destroy();
  printLine(resultsLine(best));
  return 0;
}
