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
#include <array>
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
// The BENCHMARK box waits 90 s (BenchmarkDlg::kToolTimeoutMs).
constexpr auto kBudget = std::chrono::seconds(60);
constexpr auto kMeasure = std::chrono::seconds(5);
constexpr auto kSettle = std::chrono::seconds(1);
// A sender this far behind its schedule was not run at all (the machine
// froze): it starts a new cadence instead of sending a second's frames at once.
constexpr auto kResync = std::chrono::seconds(1);
// The tool's own timer waking this much late means the machine froze (a
// sleeping thread is run within milliseconds even when every core is busy):
// the step says nothing about the streams and is measured again, once.
constexpr auto kFrozen = std::chrono::milliseconds(250);

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onSignal(int) {
  stopRequested = true;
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

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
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
    sendSettings.clock_video = false; // paced by send(), which catches up when late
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

  // The runtime's count of frames sent that did not arrive: gaps in the
  // sequence numbers and frames the receiver had to drop; -1 when the
  // runtime tells neither.
  int64_t lost() const {
    int64_t before = 0, inside = 0;
    if (tavo_ndi_recv_get_video_drops(receiver_, &before, &inside))
      return before + inside;
    NDIlib_recv_performance_t total{-1, -1, -1}, dropped{-1, -1, -1};
    NDIlib_recv_get_performance(receiver_, &total, &dropped);
    return dropped.video_frames;
  }

  int64_t samples() const { return samples_.load(); }
  int64_t samplesAtRate() const { return samplesAtRate_.load(); }
  // A window starts: the longest gap is counted from here on.
  void startWindow() { longestGapNs_ = 0; }
  // The longest time without a frame since startWindow, up to now.
  double longestGapMs() const {
    const int64_t last = lastFrameNs_.load();
    const int64_t silence = last > 0 ? nowNs() - last : 0;
    return double(std::max(longestGapNs_.load(), silence)) / 1e6;
  }

private:
  // Frame i is due at start + i periods. A late frame goes out as soon as the
  // thread runs, and the ones after it a quarter period apart until the
  // schedule is met again: the receivers get every frame (its sequence number
  // says so), the rate holds, and the connection's queue is not overrun by a
  // burst.
  void send() {
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / kRate;
    auto start = Clock::now();
    auto lastSent = start - period;
    for (int64_t i = 0; !stop_ && !stopRequested; ++i) {
      const auto due = start + i * period;
      const auto at = std::max(due, lastSent + period / 4);
      while (!stop_ && !stopRequested && Clock::now() < at)
        std::this_thread::sleep_until(std::min(at, Clock::now() + std::chrono::milliseconds(100)));
      const auto now = Clock::now();
      if (now - due > kResync)
        start = now - i * period;
      const size_t frame = size_t(i) % loop_.size();
      if (!loop_.prepared.empty()) {
        tavo_ndi_send_send_prepared(sender_, loop_.prepared[frame]);
      } else {
        const NDIlib_video_frame_v2_t video = videoFrame(const_cast<uint8_t*>(loop_.pictures[frame].data()));
        NDIlib_send_send_video_v2(sender_, &video);
      }
      lastSent = now;
    }
  }
  // Captures and frees every frame as Tavo's receivers do, counting them,
  // the longest time between two and, as a receive test does, the rate over
  // the last second's frames at each frame.
  void receive() {
    std::array<int64_t, kRate> arrivals{}; // the last kRate arrival times, a ring
    int64_t arrived = 0;
    while (!stop_ && !stopRequested) {
      NDIlib_video_frame_v2_t video;
      if (NDIlib_recv_capture_v2(receiver_, &video, nullptr, nullptr, 200) == NDIlib_frame_type_video) {
        const int64_t now = nowNs();
        const int64_t last = lastFrameNs_.exchange(now);
        if (last > 0) {
          const int64_t gap = now - last;
          int64_t longest = longestGapNs_.load();
          while (gap > longest && !longestGapNs_.compare_exchange_weak(longest, gap)) {
          }
        }
        if (arrived >= kRate) { // a full window: this frame and the kRate - 1 before it
          const int64_t span = now - arrivals[size_t((arrived + 1) % kRate)];
          samples_++;
          if (span > 0 && double(kRate - 1) * 1e9 / double(span) >= kMinRateShare * kRate)
            samplesAtRate_++;
        }
        arrivals[size_t(arrived++ % kRate)] = now;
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
  std::atomic<int64_t> lastFrameNs_{0};
  std::atomic<int64_t> longestGapNs_{0};
  std::atomic<int64_t> samples_{0};
  std::atomic<int64_t> samplesAtRate_{0};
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

// Creates or destroys streams until there are `want`; false when one could
// not be created.
bool resize(std::vector<std::unique_ptr<Stream>>& streams, int want, const FrameLoop& loop) {
  streams.resize(std::min(streams.size(), size_t(want)));
  while (int(streams.size()) < want) {
    streams.push_back(std::make_unique<Stream>(int(streams.size()), loop));
    if (!streams.back()->ok()) {
      streams.pop_back();
      return false;
    }
  }
  return true;
}

// One step: every receiver connected and delivering, a second to settle,
// then the window. frozen: the longest this thread's timer woke late in it.
StepFigures measureStep(std::vector<std::unique_ptr<Stream>>& streams, Clock::duration& frozen) {
  const auto connectUntil = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < connectUntil && !stopRequested &&
         std::any_of(streams.begin(), streams.end(), [](const auto& s) { return s->frames() == 0; }))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(kSettle);

  std::vector<int64_t> framesBefore, lostBefore, samplesBefore, atRateBefore;
  for (const auto& s : streams) {
    framesBefore.push_back(s->frames());
    lostBefore.push_back(s->lost());
    samplesBefore.push_back(s->samples());
    atRateBefore.push_back(s->samplesAtRate());
    s->startWindow();
  }
  const double cpuBefore = cpuSeconds();
  const auto t0 = Clock::now();
  const auto until = t0 + kMeasure;
  frozen = Clock::duration::zero();
  while (!stopRequested && Clock::now() < until) {
    const auto wake = std::min(until, Clock::now() + std::chrono::milliseconds(100));
    std::this_thread::sleep_until(wake);
    frozen = std::max(frozen, Clock::now() - wake);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = (cpuSeconds() - cpuBefore) / seconds;
  std::vector<StreamWindow> windows;
  for (size_t i = 0; i < streams.size(); ++i) {
    StreamWindow w;
    w.frames = streams[i]->frames() - framesBefore[i];
    const int64_t lost = streams[i]->lost();
    w.lost = lost >= 0 && lostBefore[i] >= 0 ? lost - lostBefore[i] : -1;
    w.longestGapMs = streams[i]->longestGapMs();
    w.samples = streams[i]->samples() - samplesBefore[i];
    w.samplesAtRate = streams[i]->samplesAtRate() - atRateBefore[i];
    windows.push_back(w);
  }
  StepFigures figures = judgeStep(windows, seconds, kRate);
  figures.cpuCores = cpu;
  return figures;
}

} // namespace

int main(int argc, char** argv) {
  int maxStreams = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("Usage: tavo-benchmark [--max-streams N]\n\n"
                  "Measures within about a minute how many 1920x1080 60 fps SpeedHQ streams\n"
                  "this machine receives and decodes at full rate, and prints:\n"
                  "  Preparing : N CPU cores detected.\n"
                  "  Step K : one line per stream count tried\n"
                  "  **** Results : N Streams of 1080p ****\n"
                  "--max-streams N tries no more than N streams (a quick check).\n");
      return 0;
    }
    if (std::strcmp(argv[i], "--max-streams") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end == '\0' && n >= 1 && n <= 256) {
        maxStreams = int(n);
        continue;
      }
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
      // The first step's CPU bounds the search; this only keeps the threads
      // and frame memory of a machine whose CPU could not be read in reach.
      StreamSearch search(maxStreams > 0 ? maxStreams : std::min(cores * 8, 256));
      int step = 0;
      bool outOfTime = false;
      while (!search.done() && !stopRequested) {
        const int want = search.next();
        // Stop searching when the step cannot end within the budget.
        const auto stepCost = kSettle + kMeasure + std::chrono::milliseconds(500) +
                              std::chrono::milliseconds(40 * std::max(0, want - int(streams.size())));
        if (Clock::now() + stepCost > started + kBudget) {
          outOfTime = true;
          break;
        }
        if (!resize(streams, want, loop)) {
          std::fprintf(stderr, "tavo-benchmark: cannot create stream %d\n", want);
          search.report(want, false);
          continue;
        }
        Clock::duration frozen;
        StepFigures figures = measureStep(streams, frozen);
        if (frozen > kFrozen && !stopRequested && Clock::now() + kSettle + kMeasure < started + kBudget) {
          printLine("Note : this process was not run for " +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(frozen).count()) +
                    " ms while measuring " + std::to_string(want) + " streams; measured again");
          figures = measureStep(streams, frozen);
        }
        if (stopRequested)
          break;
        printLine(stepLine(++step, figures, cores));
        search.report(want, figures.fullRate);
        // No count can keep full rate whose CPU, at the first step's cost per
        // stream, is more than the machine has (with a margin for noise).
        if (want == 1 && figures.fullRate && figures.cpuCores > 0)
          search.limit(int(1.1 * cores / figures.cpuCores));
      }
      best = search.best();
      if (outOfTime)
        printLine("Note : the time ran out before the search ended; the machine may take up to " +
                  std::to_string(search.ceilingAtMost()) + " streams");
    }
  }
  NDIlib_destroy();
  printLine(resultsLine(best));
  return 0;
}
