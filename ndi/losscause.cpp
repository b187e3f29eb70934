#include "losscause.h"

#include <algorithm>

namespace {

QString framesText(qint64 frames, const char* what) {
  return QString("%1 %2 %3").arg(frames).arg(frames == 1 ? "frame" : "frames", what);
}

QString oneDecimal(double value) {
  return QString::number(value, 'f', 1);
}

// The nominal period (ms) at a moment of the receiver's clock: of the
// segment it falls in, else of the last one begun before it.
double periodAt(const CountedFrames& counted, qint64 atMs) {
  const RateSegment* at = nullptr;
  for (const RateSegment& s : counted.segments)
    if (!at || s.firstMs <= atMs)
      at = &s;
  return at && at->nominalFps() > 0 ? 1000.0 / at->nominalFps() : -1;
}

qint64 grown(qint64 before, qint64 after) {
  return before >= 0 && after >= 0 ? after - before : 0;
}

// The evidence for the frames lost before the receiver, over the seconds in
// which it saw them missing. A gap in the numbers shows only when the next
// frame arrives, so the silent seconds just before one (an outage) count too.
LossPart judgeLost(const CountedFrames& counted, qint64 lost, LossJudgement& j) {
  using namespace LossLimits;
  const QVector<LinkSample>& link = counted.link;
  auto silent = [&](int i) {
    return link[i].bytesReceived >= 0 && link[i].bytesReceived == link[i - 1].bytesReceived;
  };
  QVector<bool> lossy(link.size(), false), window(link.size(), false); // by the interval's end
  for (int i = 1; i < link.size(); ++i) {
    lossy[i] = window[i] = grown(link[i - 1].lostBefore, link[i].lostBefore) > 0;
    for (int k = i - 1; lossy[i] && k >= 1 && silent(k); --k)
      window[k] = true;
  }

  const LinkSample& last = link.last();
  const double bytesPerFrame =
      last.framesRead > 0 && last.videoBytes > 0 ? double(last.videoBytes) / double(last.framesRead) : 0;
  qint64 busyUs = 0, busyFrames = 0, outOfOrder = 0, delivered = 0, numbered = 0, ms = 0;
  qint64 silentMs = 0, longestSilentMs = 0;
  int intervals = 0, backlogged = 0;
  double periodSum = 0;
  bool outOfOrderKnown = false;
  for (int i = 1; i < link.size(); ++i) {
    const LinkSample& a = link[i - 1];
    const LinkSample& b = link[i];
    silentMs = window[i] && silent(i) ? silentMs + (b.atMs - a.atMs) : 0;
    longestSilentMs = std::max(longestSilentMs, silentMs);
    if (!window[i])
      continue;
    delivered += grown(a.bytesReceived, b.bytesReceived);
    numbered += grown(a.framesRead, b.framesRead) + grown(a.lostBefore, b.lostBefore);
    ms += b.atMs - a.atMs;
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
    const qint64 queued = std::max(a.socketQueuedBytes, b.socketQueuedBytes);
    j.socketQueuedBytesMax = std::max(j.socketQueuedBytesMax, queued);
    if (bytesPerFrame > 0 && double(queued) >= BacklogFrames * bytesPerFrame)
      ++backlogged;
    if (b.roundTripUs > 0)
      j.roundTripMsHighest = std::max(j.roundTripMsHighest, b.roundTripUs / 1000.0);
  }
  for (const LinkSample& s : link)
    if (s.roundTripUs > 0 && (j.roundTripMsLowest < 0 || s.roundTripUs / 1000.0 < j.roundTripMsLowest))
      j.roundTripMsLowest = s.roundTripUs / 1000.0;
  if (intervals > 0)
    j.periodMs = periodSum / intervals;
  if (busyFrames > 0)
    j.busyMsPerFrame = double(busyUs) / double(busyFrames) / 1000.0;
  if (outOfOrderKnown)
    j.outOfOrder = outOfOrder;
  if (ms > 0) {
    j.deliveredMbps = double(delivered) * 8 / 1000.0 / double(ms);
    if (bytesPerFrame > 0)
      j.streamMbps = bytesPerFrame * double(numbered) * 8 / 1000.0 / double(ms);
  }

  const QString lostText = framesText(lost, "lost");
  if (intervals == 0)
    return {LossCause::Unknown, lost, lostText + " before the receiver; it gives no evidence of why"};
  if (j.busyMsPerFrame >= 0 && j.periodMs > 0 && j.busyMsPerFrame >= BusyShare * j.periodMs)
    return {LossCause::Receiver, lost,
            QString("the receiver took %1 ms per frame of %2 ms to read and decode: %3")
                .arg(oneDecimal(j.busyMsPerFrame), oneDecimal(j.periodMs), lostText)};
  if (double(backlogged) > BacklogSeconds * intervals)
    return {LossCause::Receiver, lost,
            QString("the receiver fell behind: up to %1 MB waited unread in its socket: %2")
                .arg(oneDecimal(double(j.socketQueuedBytesMax) / 1e6), lostText)};
  QString path;
  if (j.outOfOrder > 0)
    path = "packets lost on the path";
  else if (j.roundTripMsLowest > 0 && j.roundTripMsHighest >= RoundTripGrowth * j.roundTripMsLowest &&
           j.roundTripMsHighest - j.roundTripMsLowest >= RoundTripGrowthMs)
    path = QString("its round trip grew from %1 to %2 ms")
               .arg(oneDecimal(j.roundTripMsLowest), oneDecimal(j.roundTripMsHighest));
  else if (longestSilentMs >= 900)
    path = QString("nothing arrived for %1 s").arg(oneDecimal(longestSilentMs / 1000.0));
  if (!path.isEmpty()) {
    const QString rates = j.streamMbps > 0 ? QString("the network delivered %1 of %2 Mbit/s")
                                                 .arg(oneDecimal(j.deliveredMbps), oneDecimal(j.streamMbps))
                                           : QString("the network fell short");
    return {LossCause::Network, lost, QString("%1 (%2): %3").arg(rates, path, lostText)};
  }
  return {
      LossCause::Sender, lost,
      QString("the sender dropped them from its queue while the receiver kept up and the path was clean: %1")
          .arg(lostText)};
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
    const qint64 dropped = counted.droppedInside();
    if (dropped > 0)
      j.parts.append(
          {LossCause::Receiver, dropped,
           QString("the receiver did not capture them in time: %1").arg(framesText(dropped, "dropped"))});
    const qint64 lost = counted.lost();
    if (lost > 0)
      j.parts.append(
          counted.link.size() < 2
              ? LossPart{LossCause::Unknown, lost,
                         framesText(lost, "lost") + " before the receiver; it gives no evidence of why"}
              : judgeLost(counted, lost, j));
  }
  std::stable_sort(j.parts.begin(), j.parts.end(),
                   [](const LossPart& a, const LossPart& b) { return a.frames > b.frames; });
  if (!j.parts.isEmpty())
    j.cause = j.parts.first().cause;
  return j;
}
