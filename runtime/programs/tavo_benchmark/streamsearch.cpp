/*
 * Searches for the largest stream count that holds full rate, judges one measured step, and
 * formats the output lines. The caller loops: next() gives a count, judgeStep() turns that run's
 * windows into a verdict, and report() feeds it back until done(). The search state is a bracket,
 * best_ below failed_, which every report narrows or leaves alone.
 */
#include "streamsearch.h"

#include <algorithm>
#include <cstdio>

namespace tavo::benchmark {

// failed_ starts one above the bound, as if that count had failed, so it is initialized from the
// already clamped max_.
StreamSearch::StreamSearch(int maxStreams, int tolerance)
    : max_(std::max(1, maxStreams))
    , tolerance_(std::max(0, tolerance))
    , failed_(max_ + 1) {}

bool StreamSearch::done() const {
  const int open = failed_ - 1 - best_; // counts between the two not tried
  // With tolerance 2, best_ 16 and failed_ 19 leave 2 open counts and 2 * 8 <= 16 ends the search;
  // best_ 8 and failed_ 11 also leave 2, but 16 > 8 goes on.
  return open <= 0 || (open <= tolerance_ && open * 8 <= best_);
}

int StreamSearch::next() const {
  if (best_ == 0)
    return 1;
  // With max_ 64 and best_ 1, count climbs from 2 to 32, then 64 follows if 32 passes. A doubling
  // beyond max_ falls through to the midpoint.
  if (failed_ > max_) { // nothing failed yet: double
    int count = best_ * 2;
    while (count * 4 <= max_)
      count *= 2;
    if (count <= max_)
      return count;
  }
  // While done() is false the two differ by at least 2, so the midpoint lies strictly between them
  // and is a new count.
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

void StreamSearch::limit(int maxStreams) {
  // best_ stays below failed_, which is at most max_ + 1, so the clamp's lower bound cannot exceed
  // its upper one. The bound can only shrink, and not below a count that already passed.
  max_ = std::clamp(maxStreams, std::max(1, best_), max_);
  failed_ = std::min(failed_, max_ + 1);
}

StepFigures judgeStep(const std::vector<StreamWindow>& streams, double seconds, double nominalFps) {
  StepFigures f;
  f.streams = int(streams.size());
  f.seconds = seconds;
  if (streams.empty() || seconds <= 0 || nominalFps <= 0) {
    f.reason = "nothing measured";
    return f;
  }
  f.lowestFps = 1e9;
  bool lossKnown = true;
  for (const StreamWindow& s : streams) {
    // A stream without samples leaves the share untouched, which also avoids dividing by zero.
    if (s.samples > 0)
      f.lowestShareAtRate = std::min(f.lowestShareAtRate, double(s.samplesAtRate) / double(s.samples));
    const double fps = double(s.frames) / seconds;
    f.lowestFps = std::min(f.lowestFps, fps);
    f.meanFps += fps / double(streams.size());
    f.longestGapMs = std::max(f.longestGapMs, s.longestGapMs);
    if (s.lost < 0)
      lossKnown = false;
    else
      f.lost += s.lost;
  }
  // At 60 fps this is 5 * 1000 / 60, about 83 ms.
  const double standstillMs = kStandstillPeriods * 1000.0 / nominalFps;
  char text[120];
  // The first failed test supplies the reason. One unknown count makes the sum meaningless, so it
  // comes before the loss test.
  if (!lossKnown) {
    f.lost = -1;
    f.reason = "the runtime does not count lost frames";
  } else if (f.lost > 0) {
    std::snprintf(text, sizeof text, "%lld frames lost", static_cast<long long>(f.lost));
    f.reason = text;
  } else if (f.longestGapMs > standstillMs) {
    std::snprintf(text, sizeof text, "%.0f ms without a frame", f.longestGapMs);
    f.reason = text;
  } else if (f.lowestFps < kMinRateShare * nominalFps) {
    std::snprintf(text, sizeof text, "%.1f fps is below %.0f %% of %.0f fps", f.lowestFps,
                  kMinRateShare * 100, nominalFps);
    f.reason = text;
  } else if (f.lowestShareAtRate < kSamplesAtRate) {
    std::snprintf(text, sizeof text, "only %.1f %% of samples at full rate", f.lowestShareAtRate * 100);
    f.reason = text;
  } else {
    f.fullRate = true;
  }
  return f;
}

std::string coresLine(int cores) {
  return "Preparing : " + std::to_string(cores) + " CPU cores detected.";
}

std::string stepLine(int step, const StepFigures& f, int machineCores) {
  char lost[40];
  if (f.lost < 0)
    std::snprintf(lost, sizeof lost, "frames lost unknown");
  else
    std::snprintf(lost, sizeof lost, "%lld frames lost", static_cast<long long>(f.lost));
  char text[400];
  // The temporary string behind c_str() lives until this whole call ends, so its pointer is valid
  // here.
  std::snprintf(
      text, sizeof text,
      "Step %d : %d streams for %.1f s, lowest %.1f fps, mean %.1f fps, %.1f %% of samples at rate at least, "
      "%s, longest gap %.0f ms, CPU %.2f cores (%.0f %% of the machine): %s",
      step, f.streams, f.seconds, f.lowestFps, f.meanFps, f.lowestShareAtRate * 100, lost, f.longestGapMs,
      f.cpuCores, machineCores > 0 ? f.cpuCores * 100.0 / machineCores : 0.0,
      f.fullRate ? "full rate" : ("short, " + f.reason).c_str());
  return text;
}

std::string resultsLine(int streams) {
  return "**** Results : " + std::to_string(streams) + " Streams of 1080p ****";
}

} // namespace tavo::benchmark
