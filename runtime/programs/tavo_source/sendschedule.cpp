#include "sendschedule.h"

#include <algorithm>

namespace tavo::source {

namespace {
// frames * D / N seconds in nanoseconds, exact: D <= N (at least 1 fps) and
// D <= 10^9 keep every product in range for runs of up to 10^9 frames.
int64_t frameTimeNs(int64_t frames, const FrameRate& rate) {
  const int64_t scaled = frames * rate.d;
  return scaled / rate.n * 1000000000 + scaled % rate.n * 1000000000 / rate.n;
}
} // namespace

SendSchedule::SendSchedule(const SourceOptions& options, uint32_t seed)
    : options_(options)
    , random_(seed)
    , rate_(options.rate) {}

FrameSlot SendSchedule::next() {
  FrameSlot slot;
  slot.number = number_;
  slot.dueNs = segmentStartNs_ + frameTimeNs(number_ - segmentStartNumber_, rate_);

  // A rate change applies from the first frame due at or after its time.
  while (rateIndex_ < int(options_.rateChanges.size()) &&
         slot.dueNs >= options_.rateChanges[size_t(rateIndex_)].atMs * 1000000) {
    rate_ = options_.rateChanges[size_t(rateIndex_)].rate;
    ++rateIndex_;
    segmentStartNumber_ = number_;
    segmentStartNs_ = slot.dueNs;
  }
  slot.rate = rate_;
  slot.rateIndex = rateIndex_;

  slot.dropped = options_.dropEvery > 0 && (number_ + 1) % options_.dropEvery == 0;
  for (const Stall& stall : options_.stalls) {
    if (slot.dueNs >= stall.atMs * 1000000 && slot.dueNs < (stall.atMs + stall.lengthMs) * 1000000)
      slot.stalled = true;
  }
  slot.send = !slot.dropped && !slot.stalled;

  int64_t jitterNs = 0;
  if (options_.jitterMs > 0) {
    std::uniform_int_distribution<int64_t> spread(-int64_t(options_.jitterMs) * 1000000,
                                                  int64_t(options_.jitterMs) * 1000000);
    jitterNs = spread(random_);
  }
  slot.sendNs = std::max({int64_t{0}, lastSendNs_, slot.dueNs + jitterNs});
  if (slot.send)
    lastSendNs_ = slot.sendNs;

  ++number_;
  return slot;
}

} // namespace tavo::source
