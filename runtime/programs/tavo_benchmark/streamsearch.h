// How tavo-benchmark chooses the stream count of each step, and what counts
// as full rate: pure, so that tests can play through a machine's answers.
#pragma once

#include <string>

namespace tavo::benchmark {

// Doubles the stream count from 1 while every stream keeps full rate, then
// halves the interval between the largest count that kept it and the
// smallest that did not, until they are neighbours (or the counts run out).
class StreamSearch {
public:
  explicit StreamSearch(int maxStreams);

  bool done() const;
  int next() const; // the count to try next; only while !done()
  void report(int streams, bool fullRate);
  int best() const { return best_; } // the most streams seen at full rate, 0 when none

private:
  int max_;
  int best_ = 0;
  int failed_; // smallest count seen below full rate; max_ + 1 while none
};

// What one step measured over its window.
struct StepFigures {
  int streams = 0;
  double lowestFps = 0.0; // frames received per second, slowest stream
  double meanFps = 0.0;
  double worstLostShare = 0.0; // frames lost / frames sent, worst stream
  double cpuCores = 0.0;       // CPU time of the process / wall-clock time
};

// Full rate: no stream lost more than kMaxLostShare of its frames, and the
// slowest received at least kMinRateShare of the nominal rate (frames queued
// at the edges of a short window move a count by a few frames, so the rate
// alone cannot be held to the frame).
constexpr double kMaxLostShare = 0.01;
constexpr double kMinRateShare = 0.9;
bool atFullRate(const StepFigures& figures, double nominalFps);

std::string coresLine(int cores);
std::string stepLine(int step, const StepFigures& figures, int machineCores);
std::string resultsLine(int streams);

} // namespace tavo::benchmark
