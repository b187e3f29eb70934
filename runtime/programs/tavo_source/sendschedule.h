// When tavo-source sends which frame: the nominal time base with the
// injected faults applied. Pure, so that tests can walk through it.
#pragma once

#include "sourceoptions.h"

#include <cstdint>
#include <random>

namespace tavo::source {

struct FrameSlot {
  int64_t number = 0;   // frame number on the time base, counted from 0
  int64_t dueNs = 0;    // nominal time since the start
  int64_t sendNs = 0;   // when to send: due plus jitter, never before the previous slot's
  FrameRate rate;       // nominal rate the frame is sent with
  int rateIndex = 0;    // 0: the starting rate, i: after the i-th rate change
  bool dropped = false; // a --drop-every frame: no video, audio still goes
  bool stalled = false; // inside a --stall-at: nothing at all
  bool send = true;     // video goes out: neither dropped nor stalled
};

class SendSchedule {
public:
  explicit SendSchedule(const SourceOptions& options, uint32_t seed = 1);

  // The next frame slot on the time base, sent or not.
  FrameSlot next();

private:
  SourceOptions options_;
  std::mt19937 random_;
  int64_t number_ = 0;
  int rateIndex_ = 0;
  FrameRate rate_;
  // Time base of the current rate: frame number and time of its first frame.
  int64_t segmentStartNumber_ = 0;
  int64_t segmentStartNs_ = 0;
  int64_t lastSendNs_ = 0;
};

} // namespace tavo::source
