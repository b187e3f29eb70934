#pragma once

#include "ndi/receivercounters.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// What one receiver run has already added to its source's totals from the
// runtime's counters (which count from the run's start).
struct RunCounts {
  qint64 videoFrames = 0;
  qint64 lostBefore = 0;
  qint64 droppedInside = 0;
  qint64 videoBytes = 0;
};

// One monitored source's figures at one moment, as a scrape shows them.
struct SourceSnapshot {
  std::string source; // the NDI name, UTF-8
  bool up = false;
  bool seen = false; // a frame has arrived at some time
  uint64_t framesReceived = 0;
  // -1 while the runtime has not reported the figure (an installed NDI
  // runtime splits no drops and counts no bytes).
  qint64 lostBefore = -1;
  qint64 droppedInside = -1;
  qint64 videoBytes = -1;
  qint64 runtimeFrames = -1; // video frames the runtime received, dropped ones included
  double receivedFps = 0;
  int rateN = 0; // the last frame's exact rate; 0 / 0 before the first
  int rateD = 0;
  int fourcc = 0; // as received (UYVY, or BGRA with alpha)
  int codec = 0;  // how it crossed the network (tavo_ndi_video_codec_e); 0 unknown
  int width = 0;
  int height = 0;
  uint64_t standstills = 0;
  std::vector<uint64_t> intervalCounts; // per bucket of intervalBounds(), then +Inf; not cumulative
  double intervalSumSeconds = 0;
};

// The live figures of one monitored source. Its receiver's thread writes
// them (one receiver at a time), scrapes and the recorder read them at any
// moment: every field is an atomic of its own, so neither side ever waits
// for the other. Across receivers (the source went away and came back) the
// counters keep counting: they never go back.
class SourceStats {
public:
  // Upper bounds of the frame-interval buckets in seconds, ascending: the
  // common frame periods (120, 60, 50, 30, 25 and 24 fps, the 1001 variants
  // included), 1.5 periods (a late frame, a gap in the record's summary) and 5
  // periods (a standstill), and 0.5, 1 and 2 s.
  static const std::vector<double>& intervalBounds();
  // An interval longer than this many frame periods is a standstill.
  static constexpr int StandstillPeriods = 5;

  explicit SourceStats(const QString& name);

  const QString& name() const { return sourceName; }

  // A video frame arrived at nowNs (steady clock). The first frame of a
  // receiver run has no interval of its own (the time between runs is no
  // frame interval), but still ends a standstill.
  void onFrame(qint64 nowNs, double fps, int fourcc, int rateN, int rateD, int width, int height,
               bool firstOfRun);
  // The runtime's counters of the current run; `added` is that run's share
  // already counted, updated here.
  void onCounters(const ReceiverCounters& counters, RunCounts& added);
  void setUp(bool up);
  // Counts a silence in progress that has become longer than a standstill,
  // once: the frame that ends it counts it no more. Safe from any thread.
  void noteSilence(qint64 nowNs);

  SourceSnapshot snapshot(qint64 nowNs) const;

private:
  static constexpr size_t MaxBuckets = 32;

  // Counts the standstill after frame number `frames` unless it is counted.
  void claimStandstill(uint64_t frames);
  qint64 standstillNs() const;

  const QString sourceName;
  const std::string sourceUtf8;
  std::atomic<bool> up{false};
  std::atomic<uint64_t> frames{0};
  std::atomic<qint64> lastFrameNs{0};
  std::atomic<uint64_t> standstills{0};
  std::atomic<uint64_t> standstillCountedAt{0}; // frames when the last counted standstill began
  std::atomic<double> fps{0};
  std::atomic<uint64_t> rate{0}; // N << 32 | D
  std::atomic<uint64_t> size{0}; // width << 32 | height
  std::atomic<int> fourcc{0};
  std::atomic<int> codec{0};
  std::atomic<qint64> lostBefore{-1};
  std::atomic<qint64> droppedInside{-1};
  std::atomic<qint64> videoBytes{-1};
  std::atomic<qint64> runtimeFrames{-1};
  std::array<std::atomic<uint64_t>, MaxBuckets> intervalCounts{};
  std::atomic<uint64_t> intervalSumNs{0};
};
