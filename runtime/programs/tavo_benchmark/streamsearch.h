// How tavo-benchmark chooses the stream count of each step, and what counts
// as full rate: pure, so that tests can play through a machine's answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavo::benchmark {

// Doubles the stream count while every stream keeps full rate, then halves
// the interval between the largest count that kept it and the smallest that
// did not (or the upper bound), until the largest is within `tolerance`
// streams of the ceiling and within an eighth of it. Doublings that stay below a quarter of the upper
// bound are skipped: they would only confirm what the first step showed.
class StreamSearch {
public:
  explicit StreamSearch(int maxStreams, int tolerance = 2);

  bool done() const;
  int next() const; // the count to try next; only while !done()
  void report(int streams, bool fullRate);
  // No count above maxStreams can keep full rate (the CPU it would take):
  // the search tries none.
  void limit(int maxStreams);
  int best() const { return best_; } // the most streams seen at full rate, 0 when none
  int ceilingAtMost() const { return failed_ - 1; }

private:
  int max_;
  int tolerance_;
  int best_ = 0;
  int failed_; // smallest count seen below full rate; max_ + 1 while none
};

// What the runtime counted for one stream over a step's window.
struct StreamWindow {
  int64_t frames = 0;      // video frames captured
  int64_t lost = -1;       // frames sent that did not arrive (sequence gaps, receiver drops); -1 unknown
  double longestGapMs = 0; // longest time without a frame, the silence at the window's end included
  // Frames at which the rate over the last second's frames was measured, as
  // a receive test measures it, and those at which it was at full rate.
  int64_t samples = 0;
  int64_t samplesAtRate = 0;
};

// A step by the rule of a receive test's verdict: every frame sent arrived,
// no standstill longer than kStandstillPeriods frame periods, the slowest
// stream received at least kMinRateShare of the nominal rate, and at least
// kSamplesAtRate of its rate samples were at that share too. Loss comes from
// the runtime's sequence counters: a sender that sends a frame late loses
// nothing.
constexpr double kMinRateShare = 0.99;
constexpr double kSamplesAtRate = 0.95;
constexpr double kStandstillPeriods = 5;

struct StepFigures {
  int streams = 0;
  double seconds = 0.0;   // the window
  double lowestFps = 0.0; // frames captured per second, slowest stream
  double meanFps = 0.0;
  double lowestShareAtRate = 1.0; // of a stream's rate samples at full rate, the lowest
  int64_t lost = 0;               // all streams; -1 when the runtime did not tell
  double longestGapMs = 0;        // any stream
  double cpuCores = 0.0;          // CPU time of the process / wall-clock time
  bool fullRate = false;
  std::string reason; // why not, when not at full rate
};

StepFigures judgeStep(const std::vector<StreamWindow>& streams, double seconds, double nominalFps);

std::string coresLine(int cores);
std::string stepLine(int step, const StepFigures& figures, int machineCores);
std::string resultsLine(int streams);

} // namespace tavo::benchmark
