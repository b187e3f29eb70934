#pragma once

#include "countedframes.h"

#include <QStringList>

// Whether a receiver kept its source's full rate, judged on frames: every
// frame the source sent reached it (or all but `tolerance`), it never stood
// still longer than five frame periods of the rate of the moment, and it
// received until the end of the span judged. A source that itself sent
// short is no fault of the receiver's: it is told apart (sourceShortfall).
// Pure, so that fixture counts can be judged without a network.

namespace FrameLimits {
constexpr double StallPeriods = 5; // longest standstill allowed, in frame periods
} // namespace FrameLimits

struct FrameVerdictInput {
  CountedFrames counted;
  qint64 endMs = -1;       // the end of the span judged, on the receiver's clock; -1 unknown
  qint64 streamEndMs = -1; // when its stream ended before that by itself; -1 when it did not
  QString endReason;       // why, as the runtime told
  // From the last frame to endMs, when the caller knows it better than the
  // count (rows recorded since the count was last reported); -1: from the count.
  qint64 closingSilenceMs = -1;
  qint64 tolerance = 0; // frames that may go missing
};

// Why the receiver did not keep full rate; empty when it did.
QStringList frameVerdictReasons(const FrameVerdictInput& input);

// Frames that did not reach the receiver, of any cause but the source's own:
// lost before it, dropped inside it, not received by the end (with the
// sender's numbers); by the sender's clock or arrival times, all frames
// missing (the source's own gaps among them).
qint64 framesNotDelivered(const CountedFrames& counted);

// Per segment whose source sent fewer frames than its rate: "the source sent
// 54.0 of 60.00 fps" (with the sender's numbers only).
QStringList sourceShortfall(const CountedFrames& counted);
