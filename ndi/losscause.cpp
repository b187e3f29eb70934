/*
 * Attributes missing frames to the receiver, the network or the sender, using the samples taken of
 * the link. The missing frames are split into those dropped inside the receiver, those late at the
 * end and those lost before it, and each group is judged over the intervals that concern it. One
 * shared examination sums the running counters over these intervals and words what speaks against
 * the receiver and what against the path; each group then weighs the two in its own way. The
 * largest group gives the overall cause. Without the sender's numbers nothing is attributed.
 */
#include "losscause.h"

#include <algorithm>

namespace {

QString framesText(qint64 frames, const char* what) {
  return QString("%1 %2 %3").arg(frames).arg(frames == 1 ? "frame" : "frames", what);
}

QString oneDecimal(double value) {
  return QString::number(value, 'f', 1);
}

QString percent(double share) {
  return QString::number(qMin(100.0, share * 100), 'f', 0);
}

// The nominal period (ms) at a moment of the receiver's clock: of the
// segment it falls in, else of the last one begun before it.
double periodAt(const CountedFrames& counted, qint64 atMs) {
  // The first segment is taken whatever its start, so a moment before it still gets a period; -1
  // means no segment or no usable rate.
  const RateSegment* at = nullptr;
  for (const RateSegment& s : counted.segments)
    if (!at || s.firstMs <= atMs)
      at = &s;
  return at && at->nominalFps() > 0 ? 1000.0 / at->nominalFps() : -1;
}

// Growth of a running count between two samples. A negative count means unknown, and then the
// growth is 0, so that a missing counter adds no evidence.
qint64 grown(qint64 before, qint64 after) {
  return before >= 0 && after >= 0 ? after - before : 0;
}

// The link samples with the connection's start before them, where every
// count was 0, so that frames missing in the first second count too.
QVector<LinkSample> fromTheStart(const QVector<LinkSample>& link) {
  if (link.isEmpty())
    return link;
  LinkSample start;
  start.atMs = 0;
  const LinkSample& first = link.first();
  // With 3 frames lost by the first sample, the added start makes the first interval grow by 3. A
  // count the first sample does not know starts at -1 instead of 0, so that it stays unknown.
  for (qint64 LinkSample::*count :
       {&LinkSample::framesRead, &LinkSample::lostBefore, &LinkSample::droppedInside, &LinkSample::busyFrames,
        &LinkSample::busyUs, &LinkSample::bytesReceived, &LinkSample::videoBytes, &LinkSample::outOfOrder,
        &LinkSample::senderQueueDrops, &LinkSample::senderRetransmits, &LinkSample::senderBusyUs,
        &LinkSample::senderRwndLimitedUs, &LinkSample::senderSndbufLimitedUs})
    start.*count = first.*count >= 0 ? 0 : -1;
  QVector<LinkSample> all{start};
  all += link;
  return all;
}

// What the link showed over the seconds in which a count grew (frames lost
// before the receiver, or dropped inside it). Such a loss shows only when
// the next frame arrives, so the silent seconds just before one (an
// outage) count too. In words what points at the receiver, and what at the
// path; empty where nothing does.
struct Findings {
  QString receiver;
  QString path;
};

// The intervals (by their end) in which a count grew.
QVector<bool> grew(const QVector<LinkSample>& link, qint64 LinkSample::*count) {
  // Entry i stands for the interval from sample i - 1 to sample i, so entry 0 is never set.
  QVector<bool> lossy(link.size(), false);
  for (int i = 1; i < link.size(); ++i)
    lossy[i] = grown(link[i - 1].*count, link[i].*count) > 0;
  return lossy;
}

// Fills j with the measured figures and returns at most one finding per side. The list must not be
// empty, as its last sample is read; the callers come here only with two samples or more.
Findings examine(const CountedFrames& counted, const QVector<LinkSample>& link, const QVector<bool>& lossy,
                 LossJudgement& j) {
  using namespace LossLimits;
  // An unknown byte count is not silence.
  auto silent = [&](int i) {
    return link[i].bytesReceived >= 0 && link[i].bytesReceived == link[i - 1].bytesReceived;
  };
  QVector<bool> window = lossy;
  // Walks back from each lossy interval over the silent ones directly before it: a loss in
  // interval 5 after no bytes in 3 and 4 makes the window 3 to 5.
  for (int i = 1; i < link.size(); ++i)
    for (int k = i - 1; lossy[i] && k >= 1 && silent(k); --k)
      window[k] = true;

  const LinkSample& last = link.last();
  // The average frame size over the whole connection; 0 when unknown, which switches off the
  // backlog test and the stream's rate.
  const double bytesPerFrame =
      last.framesRead > 0 && last.videoBytes > 0 ? double(last.videoBytes) / double(last.framesRead) : 0;
  qint64 busyUs = 0, busyFrames = 0, outOfOrder = 0, delivered = 0, numbered = 0, ms = 0;
  qint64 senderMs = 0, senderBusyUs = 0, senderRwndUs = 0, senderRetransmits = 0;
  qint64 silentMs = 0, longestSilentMs = 0;
  int intervals = 0, backlogged = 0;
  double periodSum = 0;
  bool outOfOrderKnown = false;
  for (int i = 1; i < link.size(); ++i) {
    const LinkSample& a = link[i - 1];
    const LinkSample& b = link[i];
    // Length of the current unbroken silence; an interval with bytes, or one outside the window,
    // starts it again from 0.
    silentMs = window[i] && silent(i) ? silentMs + (b.atMs - a.atMs) : 0;
    longestSilentMs = std::max(longestSilentMs, silentMs);
    if (!window[i])
      continue;
    delivered += grown(a.bytesReceived, b.bytesReceived);
    numbered += grown(a.framesRead, b.framesRead) + grown(a.lostBefore, b.lostBefore);
    ms += b.atMs - a.atMs;
    // The sender's counters keep their own time, so that their shares are divided only by the
    // intervals in which they were known.
    if (a.senderBusyUs >= 0 && b.senderBusyUs >= 0) {
      senderMs += b.atMs - a.atMs;
      senderBusyUs += b.senderBusyUs - a.senderBusyUs;
      senderRwndUs += grown(a.senderRwndLimitedUs, b.senderRwndLimitedUs);
      senderRetransmits += grown(a.senderRetransmits, b.senderRetransmits);
    }
    // What follows is taken from the lossy intervals alone; the silent ones before them would
    // dilute the share of intervals with a backlog.
    if (!lossy[i])
      continue;
    ++intervals;
    periodSum += periodAt(counted, b.atMs);
    busyUs += grown(a.busyUs, b.busyUs);
    busyFrames += grown(a.busyFrames, b.busyFrames);
    if (a.outOfOrder >= 0 && b.outOfOrder >= 0) {
      outOfOrderKnown = true;
      outOfOrder += b.outOfOrder - a.outOfOrder;
    }
    // The queue is a level, not a running count, so the fuller end of the interval is taken and
    // not the difference.
    const qint64 queued = std::max(a.socketQueuedBytes, b.socketQueuedBytes);
    j.socketQueuedBytesMax = std::max(j.socketQueuedBytesMax, queued);
    if (bytesPerFrame > 0 && double(queued) >= BacklogFrames * bytesPerFrame)
      ++backlogged;
    if (b.roundTripUs > 0)
      j.roundTripMsHighest = std::max(j.roundTripMsHighest, b.roundTripUs / 1000.0);
  }
  // The lowest round trip comes from the whole connection as the baseline, while the highest above
  // comes from the lossy intervals only.
  for (const LinkSample& s : link)
    if (s.roundTripUs > 0 && (j.roundTripMsLowest < 0 || s.roundTripUs / 1000.0 < j.roundTripMsLowest))
      j.roundTripMsLowest = s.roundTripUs / 1000.0;
  if (intervals > 0)
    j.periodMs = periodSum / intervals;
  if (busyFrames > 0)
    j.busyMsPerFrame = double(busyUs) / double(busyFrames) / 1000.0;
  if (outOfOrderKnown)
    j.outOfOrder = outOfOrder;
  if (senderMs > 0) {
    // Microseconds over milliseconds: 450000 us busy within 1000 ms is a share of 0.45.
    j.senderBusyShare = double(senderBusyUs) / 1000.0 / double(senderMs);
    j.senderRwndShare = double(senderRwndUs) / 1000.0 / double(senderMs);
    j.senderRetransmits = senderRetransmits;
  }
  if (ms > 0) {
    // Bits per millisecond over 1000 are Mbit/s: 12500000 bytes in 1000 ms give 100.
    j.deliveredMbps = double(delivered) * 8 / 1000.0 / double(ms);
    // The rate the stream needed: frames read and frames lost, all at the average size.
    if (bytesPerFrame > 0)
      j.streamMbps = bytesPerFrame * double(numbered) * 8 / 1000.0 / double(ms);
  }

  // The first test that holds names the finding, so their order is their rank. BacklogSeconds
  // serves as a share of the lossy intervals, not as a length of time.
  Findings found;
  if (j.busyMsPerFrame >= 0 && j.periodMs > 0 && j.busyMsPerFrame >= BusyShare * j.periodMs)
    found.receiver = QString("the receiver took %1 ms per frame of %2 ms to read and decode")
                         .arg(oneDecimal(j.busyMsPerFrame), oneDecimal(j.periodMs));
  else if (intervals > 0 && double(backlogged) > BacklogSeconds * intervals)
    found.receiver = QString("the receiver fell behind: up to %1 MB waited unread in its socket")
                         .arg(oneDecimal(double(j.socketQueuedBytesMax) / 1e6));
  else if (j.senderRwndShare >= HeldBackShare)
    found.receiver =
        QString("the receiver did not read fast enough: its window held the sender back %1 % of the time")
            .arg(percent(j.senderRwndShare));
  // The round trip must grow both by a factor and by an amount: from 0.2 to 0.8 ms it quadruples,
  // yet adds only 0.6 ms. Silence comes last, and its 900 ms let a single silent interval of about
  // a second qualify.
  if (j.outOfOrder > 0 || j.senderRetransmits > 0)
    found.path = "packets lost on the path";
  else if (j.senderBusyShare >= HeldBackShare)
    found.path = QString("the path held the sender back %1 % of the time").arg(percent(j.senderBusyShare));
  else if (j.roundTripMsLowest > 0 && j.roundTripMsHighest >= RoundTripGrowth * j.roundTripMsLowest &&
           j.roundTripMsHighest - j.roundTripMsLowest >= RoundTripGrowthMs)
    found.path = QString("its round trip grew from %1 to %2 ms")
                     .arg(oneDecimal(j.roundTripMsLowest), oneDecimal(j.roundTripMsHighest));
  else if (longestSilentMs >= 900)
    found.path = QString("nothing arrived for %1 s").arg(oneDecimal(longestSilentMs / 1000.0));
  return found;
}

// Frames lost before the receiver: numbered by the sender, never read.
LossPart judgeLost(const CountedFrames& counted, const QVector<LinkSample>& link, qint64 lost,
                   LossJudgement& j) {
  const QString lostText = framesText(lost, "lost");
  const Findings found = examine(counted, link, grew(link, &LinkSample::lostBefore), j);
  // When both sides show something the receiver is named, since one that reads too slowly also
  // lowers what the network delivers.
  if (!found.receiver.isEmpty())
    return {LossCause::Receiver, lost, found.receiver + ": " + lostText};
  if (!found.path.isEmpty()) {
    const QString rates = j.streamMbps > 0 ? QString("the network delivered %1 of %2 Mbit/s")
                                                 .arg(oneDecimal(j.deliveredMbps), oneDecimal(j.streamMbps))
                                           : QString("the network fell short");
    return {LossCause::Network, lost, QString("%1 (%2): %3").arg(rates, found.path, lostText)};
  }
  // Reached by elimination, when neither side has a finding.
  return {
      LossCause::Sender, lost,
      QString(
          "the sender dropped them from its queue while the receiver kept up and the path carried what it "
          "was given: %1")
          .arg(lostText)};
}

// Frames read, then dropped inside the receiver: it did not capture them in
// time, unless the path held them back and let them go in a burst.
LossPart judgeDropped(const CountedFrames& counted, const QVector<LinkSample>& link, qint64 dropped) {
  const QString droppedText = framesText(dropped, "dropped");
  // The figures go to a scratch judgement, so that those the caller gets describe the lost frames
  // alone.
  LossJudgement scratch;
  const Findings found =
      link.size() < 2 ? Findings() : examine(counted, link, grew(link, &LinkSample::droppedInside), scratch);
  // These frames had reached the receiver, so it is held responsible even without evidence; the
  // path is named only when it alone has a finding.
  if (found.receiver.isEmpty() && !found.path.isEmpty())
    return {LossCause::Network, dropped,
            QString("the path held frames back and let them go in a burst (%1): %2 inside the receiver")
                .arg(found.path, droppedText)};
  return {LossCause::Receiver, dropped,
          (found.receiver.isEmpty() ? QString("the receiver did not capture them in time") : found.receiver) +
              ": " + droppedText};
}

// Frames sent before the stop that had not arrived by it (on their way, or
// to be found lost on the way), judged over the last seconds.
LossPart judgeLate(const CountedFrames& counted, const QVector<LinkSample>& link, qint64 late) {
  const QString lateText =
      framesText(late, "not received") +
      QString(" by the end (%1 s behind the source)").arg(oneDecimal(counted.lagAtEndMs / 1000.0));
  // Growth of a count cannot mark these frames, as no later frame came to reveal them. The last
  // EndSeconds intervals are marked instead, or all of them when the link has fewer.
  QVector<bool> last(link.size(), false);
  for (int i = std::max(1, int(link.size()) - LossLimits::EndSeconds); i < link.size(); ++i)
    last[i] = true;
  LossJudgement scratch;
  const Findings found = link.size() < 2 ? Findings() : examine(counted, link, last, scratch);
  if (!found.receiver.isEmpty())
    return {LossCause::Receiver, late, found.receiver + ": " + lateText};
  if (!found.path.isEmpty())
    return {LossCause::Network, late, QString("the network fell behind (%1): %2").arg(found.path, lateText)};
  // Unlike for lost frames, a lack of evidence does not point to the sender here, since the frames
  // may still have been on their way.
  return {LossCause::Unknown, late, lateText};
}

} // namespace

QString lossCauseName(LossCause cause) {
  switch (cause) {
  case LossCause::Receiver:
    return "receiver";
  case LossCause::Network:
    return "network";
  case LossCause::Sender:
    return "sender";
  case LossCause::Unknown:
    return "unknown";
  // Without a default label a compiler can warn when a new cause is not handled here.
  case LossCause::None:
    break;
  }
  return "none";
}

LossJudgement judgeLoss(const CountedFrames& counted) {
  LossJudgement j;
  if (counted.counting != FrameCounting::SenderNumbers) {
    qint64 missing = 0;
    for (const RateSegment& s : counted.segments)
      missing += s.missing();
    if (missing > 0)
      j.parts.append({LossCause::Unknown, missing,
                      framesText(missing, "missing") +
                          (counted.counting == FrameCounting::SenderClock
                               ? "; the runtime does not tell lost frames from frames never sent"
                               : "; counted from arrival times, without the sender's numbers or clock")});
  } else {
    // The added start turns even one recorded sample into an interval, so the checks for fewer
    // than two samples hold only when none was recorded.
    const QVector<LinkSample> link = fromTheStart(counted.link);
    const qint64 dropped = counted.droppedInside();
    if (dropped > 0)
      j.parts.append(judgeDropped(counted, link, dropped));
    if (const qint64 late = counted.lateAtEnd(); late > 0)
      j.parts.append(judgeLate(counted, link, late));
    const qint64 lost = counted.lost();
    if (lost > 0)
      j.parts.append(link.size() < 2 ? LossPart{LossCause::Unknown, lost,
                                                framesText(lost, "lost") +
                                                    " before the receiver; it gives no evidence of why"}
                                     : judgeLost(counted, link, lost, j));
  }
  // Groups of equal size keep the order they were added in: with 5 dropped, 2 late and 5 lost, the
  // dropped frames come first and give the cause.
  std::stable_sort(j.parts.begin(), j.parts.end(),
                   [](const LossPart& a, const LossPart& b) { return a.frames > b.frames; });
  if (!j.parts.isEmpty())
    j.cause = j.parts.first().cause;
  return j;
}
