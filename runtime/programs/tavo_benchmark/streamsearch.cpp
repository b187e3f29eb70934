#include "streamsearch.h"

#include <algorithm>
#include <cstdio>

namespace tavo::benchmark {

StreamSearch::StreamSearch(int maxStreams)
    : max_(std::max(1, maxStreams))
    , failed_(max_ + 1) {}

bool StreamSearch::done() const {
  return best_ + 1 >= failed_;
}

int StreamSearch::next() const {
  if (failed_ > max_) // still doubling
    return std::min(max_, std::max(1, best_ * 2));
  return best_ + (failed_ - best_) / 2;
}

void StreamSearch::report(int streams, bool fullRate) {
  if (fullRate)
    best_ = std::max(best_, streams);
  else
    failed_ = std::min(failed_, streams);
  if (best_ >= failed_) // a later pass at a count that failed before: trust the failure below it
    best_ = failed_ - 1;
}

bool atFullRate(const StepFigures& figures, double nominalFps) {
  return figures.worstLostShare <= kMaxLostShare && figures.lowestFps >= nominalFps * kMinRateShare;
}

std::string coresLine(int cores) {
  return "Preparing : " + std::to_string(cores) + " CPU cores detected.";
}

std::string stepLine(int step, const StepFigures& f, int machineCores) {
  char text[200];
  std::snprintf(text, sizeof text,
                "Step %d : %d streams, lowest %.1f fps, mean %.1f fps, %.1f %% frames lost at most, CPU %.2f "
                "cores (%.0f %% of the machine)",
                step, f.streams, f.lowestFps, f.meanFps, f.worstLostShare * 100.0, f.cpuCores,
                machineCores > 0 ? f.cpuCores * 100.0 / machineCores : 0.0);
  return text;
}

std::string resultsLine(int streams) {
  return "**** Results : " + std::to_string(streams) + " Streams of 1080p ****";
}

} // namespace tavo::benchmark
