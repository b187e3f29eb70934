/*
 * Folds a receiver's rows into counters and two ordered histograms, then derives its figures and
 * verdict from them. add() must get the rows in time order, since the span is the last time minus
 * the first. summary() changes nothing, so it can be asked while rows still come. It settles the
 * nominal rate first, because the share at rate, the gaps and the missing frames are measured
 * against it, and calls verdictReasons once the figures it judges are in.
 */
#include "receiveraccumulator.h"

#include "frameverdict.h"

#include <algorithm>
#include <cmath>

int percentile(const std::map<int, qint64>& counts, double p) {
  qint64 total = 0;
  for (const auto& entry : counts)
    total += entry.second;
  if (total == 0)
    return 0;
  // Counts {33: 3, 40: 1} hold 4 values: p = 50 gives rank 2 and returns 33, p = 95 gives
  // ceil(3.8) = 4 and returns 40.
  const qint64 rank = std::clamp<qint64>(static_cast<qint64>(std::ceil(p / 100.0 * total)), 1, total);
  qint64 seen = 0;
  for (const auto& entry : counts) {
    seen += entry.second;
    if (seen >= rank)
      return entry.first;
  }
  return counts.rbegin()->first;
}

void ReceiverAccumulator::add(const RecordSample& sample) {
  if (count == 0) {
    firstTime = sample.time;
    firstDefaultFps = sample.defaultFPS;
    // The receiver's window holds as many arrivals as the integer rate; its
    // first rows also count the time before the first frame.
    window = static_cast<int>(std::clamp(sample.defaultFPS, 1.0, 1e9));
  } else {
    ++frameLengths[sample.frameLength];
  }
  // count is still this row's index here: at 59.94 fps the window is 59, so rows 0 to 58 are left
  // out and row 59 is the first counted.
  if (count >= window)
    ++windowedFps[sample.fps];
  lastTime = sample.time;
  ++count;
}

ReceiverSummary ReceiverAccumulator::summary(const ReceiverFacts& facts) const {
  ReceiverSummary s;
  s.facts = facts;
  s.frames = count;
  s.sourceNotes = sourceShortfall(facts.counted);
  s.loss = judgeLoss(facts.counted);
  if (facts.rateN > 0 && facts.rateD > 0) {
    s.nominalFps = static_cast<double>(facts.rateN) / facts.rateD;
    s.nominalExact = true;
  } else if (count > 0) {
    s.nominalFps = firstDefaultFps;
  }
  // Without a row there is no span to measure, so the whole run counts as silence.
  if (count == 0) {
    if (facts.endTimeMs != Unknown)
      s.closingSilenceMs = s.longestSilenceMs = facts.endTimeMs;
    s.reasons = verdictReasons(s);
    return s;
  }

  // n frames span n - 1 intervals: 61 frames over 1000 ms are 60 fps.
  if (count >= 2 && lastTime > firstTime)
    s.meanFps = (count - 1) * 1000.0 / (lastTime - firstTime);

  qint64 windowed = 0;
  qint64 atRate = 0;
  for (const auto& entry : windowedFps) {
    windowed += entry.second;
    if (entry.first >= SummaryLimits::SampleShare * s.nominalFps)
      atRate += entry.second;
  }
  if (windowed > 0) {
    s.lowestFps = windowedFps.begin()->first;
    s.shareAtRate = static_cast<double>(atRate) / windowed;
  }

  const double period = s.nominalFps > 0 ? 1000.0 / s.nominalFps : 0;
  if (period > 0) {
    // Lengths are whole milliseconds, so being above the floored limit is the same as being above
    // the limit itself: with a limit of 33.4 ms, 34 counts and 33 does not.
    for (auto it = frameLengths.upper_bound(static_cast<int>(std::floor(SummaryLimits::GapPeriods * period)));
         it != frameLengths.end(); ++it)
      s.gaps += static_cast<int>(it->second);
    // Counted over the whole span, not gap by gap: a frame that comes late
    // leaves a long interval and a short one, but nothing missing.
    const double due = std::round((lastTime - firstTime) / period) + 1;
    // At 50 fps a span of 1000 ms is due 51 frames, so 49 rows leave 2 missing; a source faster
    // than nominal is clamped to 0.
    s.framesMissing = static_cast<int>(std::clamp(due - count, 0.0, 1e9));
  }
  s.frameLengthP50 = percentile(frameLengths, 50);
  s.frameLengthP95 = percentile(frameLengths, 95);
  s.frameLengthP99 = percentile(frameLengths, 99);
  s.frameLengthMax = frameLengths.empty() ? 0 : frameLengths.rbegin()->first;
  s.longestSilenceMs = s.frameLengthMax;
  if (facts.endTimeMs != Unknown) {
    s.closingSilenceMs = std::max<qint64>(0, facts.endTimeMs - lastTime);
    s.longestSilenceMs = std::max(s.longestSilenceMs, s.closingSilenceMs);
  }
  s.reasons = verdictReasons(s);
  s.fullRate = s.reasons.isEmpty();
  return s;
}
