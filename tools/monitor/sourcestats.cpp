#include "sourcestats.h"

#include <algorithm>

namespace {

constexpr qint64 NsPerSecond = 1000000000;

} // namespace

const std::vector<double>& SourceStats::intervalBounds() {
  // For 120, 59.94, 50, 29.97, 25 and 23.976 fps (the longer period of each
  // pair, so 60, 30 and 24 fps fall below the same bounds): the period, 1.5
  // periods and 5 periods, rounded up to the 0.01 ms (83.43 ms rather than
  // 83.42, whose text the serializer would show as 0.08341999999999999).
  static const std::vector<double> bounds = {0.00834, 0.0125,  0.01669, 0.02,    0.02503, 0.03,    0.03337,
                                             0.04,    0.04167, 0.04171, 0.05005, 0.06,    0.06257, 0.08343,
                                             0.1,     0.16684, 0.2,     0.20855, 0.5,     1,       2};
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
  if (c.codec != 0)
    codec = c.codec;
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
  s.codec = codec.load();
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
