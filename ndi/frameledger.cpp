#include "frameledger.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double TicksPerSecond = 1e7; // the sender's clock counts 100 ns
constexpr double TicksPerMs = 1e4;
// After a pause of at least this many periods a sender may restart its
// cadence (ours does after 4); a frame further than CadenceMoved of a period
// from its expected slot then shows the new cadence. Shorter steps never move
// the cadence, so that a source sending steadily slower than its rate keeps
// showing the slots it leaves empty.
constexpr qint64 PauseSlots = 4;
constexpr double CadenceMoved = 0.35;
// How far each frame pulls the expected slot towards itself: slow enough that
// jitter averages out, fast enough to follow a clock a little off its rate.
// The first frames after an anchor are averaged evenly with it.
constexpr double Follow = 1.0 / 64;

bool hasTimestamp(qint64 timestamp) {
  return timestamp != 0 && timestamp != std::numeric_limits<qint64>::max();
}

double periodOf(int rateN, int rateD) {
  return rateN > 0 && rateD > 0 ? TicksPerSecond * rateD / rateN : 0.0;
}

bool sameRate(const RateSegment& segment, const LedgerFrame& frame) {
  return qint64(segment.rateN) * frame.rateD == qint64(frame.rateN) * segment.rateD;
}

} // namespace

qint64 FrameLedger::lagMs(qint64 atMs) const {
  if (!timed_)
    return -1;
  return std::max<qint64>(0, std::llround((double(atMs) * TicksPerMs - quickest_ - lastSent_) / TicksPerMs));
}

qint64 FrameLedger::longestLagMs() const {
  return timed_ ? std::llround((slowest_ - quickest_) / TicksPerMs) : -1;
}

void FrameLedger::anchor(double time, double period) {
  next_ = time + period;
  sinceAnchor_ = 0;
}

qint64 FrameLedger::slotOf(double time, double period) {
  if (period <= 0) {
    anchor(time, 0);
    return slot_ + 1;
  }
  // Slots skipped since the last frame; -1 puts a frame on its predecessor's
  // slot, so that frames arriving in a burst after a late one cancel the
  // slots the late one seemed to leave empty.
  const qint64 skipped = std::max<qint64>(-1, std::llround((time - next_) / period));
  const double offset = time - (next_ + double(skipped) * period);
  ++sinceAnchor_;
  if (skipped >= PauseSlots && std::abs(offset) > CadenceMoved * period) {
    anchor(time, period);
  } else {
    const double follow = std::max(Follow, 1.0 / double(sinceAnchor_ + 1));
    next_ += double(skipped + 1) * period + follow * offset;
  }
  return slot_ + 1 + skipped;
}

void FrameLedger::add(const LedgerFrame& frame) {
  const bool first = segments_.isEmpty();
  if (first) {
    if (frame.numbered)
      counting_ = FrameCounting::SenderNumbers;
    else if (hasTimestamp(frame.timestamp))
      counting_ = FrameCounting::SenderClock;
    else
      counting_ = FrameCounting::ArrivalTimes;
  }
  const bool senderTime = counting_ != FrameCounting::ArrivalTimes && hasTimestamp(frame.timestamp);
  const double time = senderTime ? double(frame.timestamp) : double(frame.arrivalMs) * TicksPerMs;
  const double period = periodOf(frame.rateN, frame.rateD);
  if (senderTime) {
    const double delay = double(frame.arrivalMs) * TicksPerMs - time;
    quickest_ = timed_ ? std::min(quickest_, delay) : delay;
    slowest_ = timed_ ? std::max(slowest_, delay) : delay;
    lastSent_ = time;
    timed_ = true;
  }
  const qint64 lostBefore = frame.numbered ? frame.lostBefore : 0;
  const qint64 droppedBefore = frame.numbered ? frame.droppedBefore : 0;

  // The frames numbered before the first one captured were due too.
  const qint64 slot = first ? lostBefore + droppedBefore : slotOf(time, lastPeriod_);

  qint64 gapMs = 0;
  qint64 stallMs = 0;
  if (!first) {
    gapMs = frame.arrivalMs - segments_.last().lastMs;
    // Slots between the two frames that the sender never numbered were
    // empty at the source: no frame could arrive for them.
    const qint64 empty = qMax<qint64>(0, slot - slot_ - 1 - lostBefore - droppedBefore);
    stallMs = counting_ == FrameCounting::SenderNumbers
                  ? gapMs - std::llround(double(empty) * lastPeriod_ / TicksPerMs)
                  : gapMs;
  }
  if (first || !sameRate(segments_.last(), frame)) {
    lastSegmentEnd_ = first ? -1 : slot_;
    RateSegment segment;
    segment.rateN = frame.rateN;
    segment.rateD = frame.rateD;
    segment.firstMs = frame.arrivalMs;
    segments_.append(segment);
    anchor(time, period); // the new rate's cadence starts here
  }
  RateSegment& segment = segments_.last();
  segment.lastMs = frame.arrivalMs;
  segment.longestGapMs = qMax(segment.longestGapMs, gapMs);
  segment.longestStallMs = qMax(segment.longestStallMs, stallMs);
  ++segment.frames;
  segment.lost += lostBefore;
  segment.droppedInside += droppedBefore;
  slot_ = slot;
  segment.due = slot_ - lastSegmentEnd_;
  // The numbers are exact: never fewer due than the sender numbered.
  if (counting_ == FrameCounting::SenderNumbers)
    segment.due = qMax(segment.due, segment.frames + segment.lost + segment.droppedInside);
  lastPeriod_ = period;
}
