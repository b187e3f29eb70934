/*
 * Turns a receiver's frame counts into readable reasons why it fell short. The reasons come in a
 * fixed order: frames not delivered beyond the tolerance, then a standstill per rate segment, then
 * silence or an ended stream at the close. What the source itself failed to send is worded
 * separately and never enters that list when the sender's numbers are known. The functions keep no
 * state and only read the counts they are given.
 */
#include "frameverdict.h"

#include <QtMath>
#include <algorithm>

namespace {

QString fpsText(double fps) {
  return QString::number(fps, 'f', 2);
}

QString secondsText(qint64 ms) {
  return QString::number(double(ms) / 1000.0, 'f', 1);
}

// "517 ms", "1.2 s".
QString durationText(qint64 ms) {
  return ms < 1000 ? QString("%1 ms").arg(ms) : secondsText(ms) + " s";
}

QString framesText(qint64 frames) {
  return QString("%1 %2").arg(frames).arg(frames == 1 ? "frame" : "frames");
}

} // namespace

qint64 framesNotDelivered(const CountedFrames& counted) {
  // With the sender's numbers, slots the source left empty stay out. A segment with 600 due, 590
  // arrived, 4 lost and 1 dropped gives 5 here, but 10 by the clock.
  if (counted.counting == FrameCounting::SenderNumbers)
    return counted.lost() + counted.droppedInside() + counted.lateAtEnd();
  qint64 missing = counted.lateAtEnd();
  for (const RateSegment& s : counted.segments)
    missing += s.missing();
  return missing;
}

QStringList frameVerdictReasons(const FrameVerdictInput& input) {
  const CountedFrames& c = input.counted;
  // This return also guarantees a last segment for the closing check below.
  if (c.segments.isEmpty() || c.frames() == 0)
    return {"no frames received"};
  QStringList reasons;

  const qint64 notDelivered = framesNotDelivered(c);
  if (notDelivered > input.tolerance) {
    QStringList parts;
    if (c.counting == FrameCounting::SenderNumbers) {
      if (c.lost() > 0)
        parts << framesText(c.lost()) + " lost before the receiver";
      if (c.droppedInside() > 0)
        parts << framesText(c.droppedInside()) + " dropped inside it";
    } else {
      // The late frames are taken off because they get a part of their own just below.
      parts << framesText(notDelivered - c.lateAtEnd()) + (c.counting == FrameCounting::SenderClock
                                                               ? " missing by the sender's clock"
                                                               : " missing by their arrival times");
    }
    if (c.lateAtEnd() > 0)
      parts << framesText(c.lateAtEnd()) + " not received by the end";
    QString reason = parts.join(", ");
    if (input.tolerance > 0)
      reason += QString(" (%1 allowed)").arg(input.tolerance);
    reasons << reason;
  }

  for (const RateSegment& s : c.segments) {
    const double fps = s.nominalFps();
    if (fps <= 0)
      continue;
    // Arrivals are whole milliseconds: five periods exactly is no standstill.
    const qint64 limitMs = qCeil(FrameLimits::StallPeriods * 1000.0 / fps);
    // At 60 fps five periods are 83.3 ms, rounded up to 84: a stall of 84 ms passes, one of 85 is
    // reported.
    if (s.longestStallMs > limitMs)
      reasons << QString("stood still %1 ms (more than %2 ms, %3 frame periods at %4 fps)")
                     .arg(s.longestStallMs)
                     .arg(limitMs)
                     .arg(FrameLimits::StallPeriods)
                     .arg(fpsText(fps));
  }

  // Received until the end: no silence of five periods before it, and no
  // stream that ended by itself.
  const RateSegment& last = c.segments.last();
  // A last frame that arrived after endMs gives 0, not a negative silence. The caller's own
  // figure, when it has one, replaces this.
  qint64 silenceMs = input.endMs >= 0 ? std::max<qint64>(0, input.endMs - last.lastMs) : 0;
  if (input.closingSilenceMs >= 0)
    silenceMs = input.closingSilenceMs;
  const bool silent =
      last.nominalFps() > 0 && double(silenceMs) > FrameLimits::StallPeriods * 1000.0 / last.nominalFps();
  // A stream that ended by itself is a reason however short the silence, and the tolerance does
  // not excuse it.
  if (silent || input.streamEndMs >= 0) {
    QString reason = QString("no frames for the last %1 of the test").arg(durationText(silenceMs));
    if (input.streamEndMs >= 0)
      reason += QString(" (%1 at %2 s)")
                    .arg(input.endReason.isEmpty() ? QString("its stream ended") : input.endReason,
                         secondsText(input.streamEndMs));
    reasons << reason;
  }
  return reasons;
}

QStringList sourceShortfall(const CountedFrames& counted) {
  QStringList lines;
  // Only the numbers tell a frame never sent from one lost on the way.
  if (counted.counting != FrameCounting::SenderNumbers)
    return lines;
  for (const RateSegment& s : counted.segments) {
    if (s.notSent() <= 0 || s.due <= 0)
      continue;
    // The slots the sender filled, as a share of those due, scale the nominal rate: 300 due with
    // 30 not sent at 50 fps gives 45.0.
    const double sent = s.nominalFps() * double(s.due - s.notSent()) / double(s.due);
    lines << QString("the source sent %1 of %2 fps")
                 .arg(QString::number(sent, 'f', 1), fpsText(s.nominalFps()));
  }
  return lines;
}
