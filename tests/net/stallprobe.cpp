// Tells machine stalls apart from network faults: a thread that reads the
// monotonic clock about every millisecond and prints each gap longer than
// THRESHOLD_MS, the time the machine (or its host) did not let it run.
//   stallprobe [THRESHOLD_MS]   (default 20)
// Output, one line per gap, flushed: "gap START_NS END_NS" in nanoseconds of
// std::chrono::steady_clock (CLOCK_MONOTONIC, as tavo-source --truth). Runs
// until SIGTERM/SIGINT; then prints "end NOW_NS".
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
std::atomic<bool> stopping{false};
extern "C" void onSignal(int) {
  stopping = true;
}
long long nsOf(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
} // namespace

int main(int argc, char** argv) {
  const long long thresholdNs = (argc > 1 ? std::atoll(argv[1]) : 20) * 1000000LL;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("start %lld\n", nsOf(std::chrono::steady_clock::now()));
  std::fflush(stdout);
  std::thread probe([thresholdNs] {
    auto last = std::chrono::steady_clock::now();
    while (!stopping.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const auto now = std::chrono::steady_clock::now();
      if (nsOf(now) - nsOf(last) > thresholdNs) {
        std::printf("gap %lld %lld\n", nsOf(last), nsOf(now));
        std::fflush(stdout);
      }
      last = now;
    }
  });
  probe.join();
  std::printf("end %lld\n", nsOf(std::chrono::steady_clock::now()));
  return 0;
}
