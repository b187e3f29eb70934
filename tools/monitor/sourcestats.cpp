#include "sourcestats.h"

#include <algorithm>

namespace {

constexpr qint64 NsPerSecond = 1000000000;

// a / b rounded up, for positive numbers.
qint64 ceilDiv(qint64 a, qint64 b) {
  return (a + b - 1) / b;
}

std::vector<double> makeIntervalBounds() {
  // The longer period of each pair (59.94 for 60 fps): a bound rounded up to
  // the 0.1 ms then lies above both.
  const int rates[][2] = {{120, 1}, {60000, 1001}, {50, 1}, {30000, 1001}, {25, 1}, {24000, 1001}};
  const int multiples[][2] = {{1, 1}, {3, 2}, {5, 1}};
  std::vector<qint64> tenthsOfMs = {5000, 10000, 20000};
  for (const auto& rate : rates)
    for (const auto& m : multiples)
      tenthsOfMs.push_back(ceilDiv(qint64(rate[1]) * 10000 * m[0], qint64(rate[0]) * m[1]));
  std::sort(tenthsOfMs.begin(), tenthsOfMs.end());
  tenthsOfMs.erase(std::unique(tenthsOfMs.begin(), tenthsOfMs.end()), tenthsOfMs.end());
  std::vector<double> bounds;
  for (qint64 t : tenthsOfMs)
    bounds.push_back(static_cast<double>(t) / 10000.0); // so that the text shows 0.0167, not 0.016700000000000003
  return bounds;
}

} // namespace

const std::vector<double>& SourceStats::intervalBounds() {
  static const std::vector<double> bounds = makeIntervalBounds();
  return bounds;
}

SourceStats::SourceStats(const QString& name)
    : sourceName(name)
    , sourceUtf8(name.toStdString()) {
  static_assert(std::atomic<double>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
                "receivers must never wait for a scrape");
  Q_ASSERT(intervalBounds().size() < MaxBuckets);
}

qint64 SourceStats::standstillNs() const {
  const uint64_t r = rate.load();
  const qint64 n = static_cast<qint64>(r >> 32);
  const qint64 d = static_cast<qint64>(r & 0xffffffffu);
  return n > 0 ? StandstillPeriods * d * NsPerSecond / n : 0;
}

void SourceStats::claimStandstill(uint64_t framesBefore) {
  uint64_t counted = standstillCountedAt.load();
  while (counted != framesBefore) {
    if (standstillCountedAt.compare_exchange_weak(counted, framesBefore)) {
      ++standstills;
      return;
    }
  }
}

void SourceStats::onFrame(qint64 nowNs, double frameFps, int frameFourcc, int rateN, int rateD, int width,
                          int height, bool firstOfRun) {
  const uint64_t before = frames.load();
  if (before > 0) {
    const qint64 interval = nowNs - lastFrameNs.load();
    const qint64 limit = standstillNs();
    if (limit > 0 && interval > limit)
      claimStandstill(before);
    if (!firstOfRun && interval >= 0) {
      const std::vector<double>& bounds = intervalBounds();
      const double seconds = static_cast<double>(interval) / NsPerSecond;
      const size_t bucket = std::lower_bound(bounds.begin(), bounds.end(), seconds) - bounds.begin();
      ++intervalCounts[bucket];
      intervalSumNs += static_cast<uint64_t>(interval);
    }
  }
  fps = frameFps;
  fourcc = frameFourcc;
  if (rateN > 0 && rateD > 0)
    rate = uint64_t(uint32_t(rateN)) << 32 | uint32_t(rateD);
  size = uint64_t(uint32_t(width)) << 32 | uint32_t(height);
  up = true;
  // The time before the count: a silence check that sees the new count also
  // sees the new time.
  lastFrameNs = nowNs;
  frames = before + 1;
}

void SourceStats::onCounters(const ReceiverCounters& c, RunCounts& added) {
  // Each total becomes known with the first run that reports it.
  auto add = [](std::atomic<qint64>& total, qint64 now, qint64& counted) {
    if (now < 0)
      return;
    qint64 expected = -1;
    total.compare_exchange_strong(expected, 0);
    if (now > counted) {
      total += now - counted;
      counted = now;
    }
  };
  add(runtimeFrames, c.videoFrames, added.videoFrames);
  add(lostBefore, c.lostBefore, added.lostBefore);
  add(droppedInside, c.droppedInside, added.droppedInside);
  add(videoBytes, c.videoBytes, added.videoBytes);
}

void SourceStats::setUp(bool isUp) {
  up = isUp;
}

void SourceStats::noteSilence(qint64 nowNs) {
  // The count first, then the time of that frame (see onFrame).
  const uint64_t n = frames.load();
  const qint64 last = lastFrameNs.load();
  const qint64 limit = standstillNs();
  if (n > 0 && limit > 0 && nowNs - last > limit)
    claimStandstill(n);
}

SourceSnapshot SourceStats::snapshot(qint64 nowNs) const {
  SourceSnapshot s;
  s.source = sourceUtf8;
  s.up = up.load();
  s.framesReceived = frames.load();
  s.seen = s.framesReceived > 0;
  s.lostBefore = lostBefore.load();
  s.droppedInside = droppedInside.load();
  s.videoBytes = videoBytes.load();
  s.runtimeFrames = runtimeFrames.load();
  const uint64_t r = rate.load();
  s.rateN = static_cast<int>(r >> 32);
  s.rateD = static_cast<int>(r & 0xffffffffu);
  const uint64_t wh = size.load();
  s.width = static_cast<int>(wh >> 32);
  s.height = static_cast<int>(wh & 0xffffffffu);
  s.fourcc = fourcc.load();
  // The window's rate is that of its last frame: while no frame comes it
  // would stay as it was, so a silence longer than a standstill reads 0.
  const qint64 limit = standstillNs();
  const bool silent = limit > 0 && nowNs - lastFrameNs.load() > limit;
  s.receivedFps = s.up && !silent ? fps.load() : 0.0;
  s.standstills = standstills.load();
  const size_t buckets = intervalBounds().size() + 1;
  s.intervalCounts.resize(buckets);
  for (size_t i = 0; i < buckets; ++i)
    s.intervalCounts[i] = intervalCounts[i].load();
  s.intervalSumSeconds = static_cast<double>(intervalSumNs.load()) / NsPerSecond;
  return s;
}
