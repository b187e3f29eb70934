/*
 * Adds up a receiver's frame counts, estimates the frames still on their way at the stop, and
 * converts the whole to JSON and back. The totals are summed from the segments at each call, so
 * the segments are their only source. Writer and reader share countingName() and the LinkColumns
 * table, which keeps their keys and words the same. Totals, loss causes and other derived figures
 * are written for whoever reads the file, but countedFramesFromJson() takes only the figures they
 * are computed from.
 */
#include "countedframes.h"

#include "losscause.h"
#include "summarynumber.h"

#include <cmath>

#include <QJsonArray>

namespace {

template <typename Figure> qint64 total(const CountedFrames& counted, Figure figure) {
  qint64 sum = 0;
  for (const RateSegment& segment : counted.segments)
    sum += figure(segment);
  return sum;
}

// Negative stands for unknown and becomes null, so a reader cannot take -1 for a measurement. JSON
// numbers are doubles here, exact for whole numbers up to 2^53.
QJsonValue knownOrNull(qint64 value) {
  return value < 0 ? QJsonValue() : QJsonValue(double(value));
}

// The link samples column by column: a test of minutes has hundreds.
struct LinkColumn {
  // The key in the JSON "link" object, for writing and reading alike. A new field of LinkSample
  // needs a row in the table below, or it is lost on the way through a file; renaming a key cuts
  // off files already written.
  const char* name;
  qint64 LinkSample::*field;
};
constexpr LinkColumn LinkColumns[] = {
    {"atMs", &LinkSample::atMs},
    {"framesRead", &LinkSample::framesRead},
    {"lostBefore", &LinkSample::lostBefore},
    {"droppedInside", &LinkSample::droppedInside},
    {"queuedFrames", &LinkSample::queuedFrames},
    {"busyFrames", &LinkSample::busyFrames},
    {"busyUs", &LinkSample::busyUs},
    {"socketQueuedBytes", &LinkSample::socketQueuedBytes},
    {"bytesReceived", &LinkSample::bytesReceived},
    {"videoBytes", &LinkSample::videoBytes},
    {"outOfOrder", &LinkSample::outOfOrder},
    {"roundTripUs", &LinkSample::roundTripUs},
    {"senderQueueDrops", &LinkSample::senderQueueDrops},
    {"senderRetransmits", &LinkSample::senderRetransmits},
    {"senderDeliveryRate", &LinkSample::senderDeliveryRate},
    {"senderBusyUs", &LinkSample::senderBusyUs},
    {"senderRwndLimitedUs", &LinkSample::senderRwndLimitedUs},
    {"senderSndbufLimitedUs", &LinkSample::senderSndbufLimitedUs},
};

} // namespace

qint64 CountedFrames::frames() const {
  return total(*this, [](const RateSegment& s) { return s.frames; });
}
qint64 CountedFrames::due() const {
  return total(*this, [](const RateSegment& s) { return s.due; });
}
qint64 CountedFrames::lost() const {
  return total(*this, [](const RateSegment& s) { return s.lost; });
}
qint64 CountedFrames::droppedInside() const {
  return total(*this, [](const RateSegment& s) { return s.droppedInside; });
}
qint64 CountedFrames::notSent() const {
  return total(*this, [](const RateSegment& s) { return s.notSent(); });
}

// Gives 0 when the lag is unknown, no rate is known, or there are fewer than two link samples to
// compare.
qint64 CountedFrames::lateAtEnd() const {
  if (lagAtEndMs < 0 || segments.isEmpty() || segments.last().nominalFps() <= 0 || link.size() < 2)
    return 0;
  // Only a stream still flowing at the end had frames on their way: a silent
  // one (the source paused, or the path went down) ends in a silence.
  const LinkSample& end = link.last();
  const LinkSample& before = link.at(link.size() - 2);
  // A figure unknown in both samples is -1 in each and so counts as no sign of flow.
  const bool flowing =
      end.bytesReceived > before.bytesReceived || end.socketQueuedBytes > 0 || end.queuedFrames > 0;
  if (!flowing)
    return 0;
  // The last segment's rate is the one in force at the stop. At 25 fps the period is 40 ms, so a
  // lag of 130 ms holds 3 whole periods and gives 2 late frames; one period is allowed as normal
  // spacing, and a lag under 80 ms gives 0.
  const double period = 1000.0 / segments.last().nominalFps();
  return std::max<qint64>(0, qint64(std::floor(double(lagAtEndMs) / period)) - 1);
}

// These words are also the file format: countedFramesFromJson() finds the method by comparing with
// them.
QString countingName(FrameCounting counting) {
  switch (counting) {
  case FrameCounting::SenderNumbers:
    return "sender numbers";
  case FrameCounting::SenderClock:
    return "sender clock";
  case FrameCounting::ArrivalTimes:
    break;
  }
  return "arrival times";
}

QJsonObject countedFramesJson(const CountedFrames& counted) {
  const bool numbers = counted.counting == FrameCounting::SenderNumbers;
  // Lost, dropped and unsent frames can be told apart only by the sender's numbers; under the
  // other methods they are written as null, not as a 0 that would read as no loss.
  auto byNumbers = [numbers](qint64 value) { return numbers ? QJsonValue(double(value)) : QJsonValue(); };
  QJsonArray segments;
  // meanFps counts the intervals between frames, one fewer than the frames, and is rounded to
  // three decimals: 60 frames over 984 ms are 59 intervals, 59.959 fps. With a single frame or no
  // time between first and last it is null, which also avoids a division by zero.
  for (const RateSegment& s : counted.segments)
    segments.append(QJsonObject{
        {"rate", QString("%1/%2").arg(s.rateN).arg(s.rateD)},
        {"firstMs", double(s.firstMs)},
        {"lastMs", double(s.lastMs)},
        {"frames", double(s.frames)},
        {"due", double(s.due)},
        {"lost", byNumbers(s.lost)},
        {"droppedInside", byNumbers(s.droppedInside)},
        {"notSent", byNumbers(s.notSent())},
        {"meanFps",
         s.frames > 1 && s.lastMs > s.firstMs
             ? QJsonValue(std::round(double(s.frames - 1) * 1e6 / double(s.lastMs - s.firstMs)) / 1000.0)
             : QJsonValue()},
        {"longestGapMs", double(s.longestGapMs)},
        {"longestStallMs", double(s.longestStallMs)}});
  QJsonObject link;
  // One array per field, where entry i of each array belongs to sample i; unknown figures keep
  // their place as null so the columns stay aligned.
  for (const LinkColumn& column : LinkColumns) {
    QJsonArray values;
    for (const LinkSample& sample : counted.link)
      values.append(knownOrNull(sample.*column.field));
    link[column.name] = values;
  }
  QJsonObject json{{"method", countingName(counted.counting)},
                   {"untilMs", knownOrNull(counted.untilMs)},
                   {"lagAtEndMs", knownOrNull(counted.lagAtEndMs)},
                   {"longestLagMs", knownOrNull(counted.longestLagMs)},
                   {"lateAtEnd", double(counted.lateAtEnd())},
                   {"frames", double(counted.frames())},
                   {"due", double(counted.due())},
                   {"lost", byNumbers(counted.lost())},
                   {"droppedInside", byNumbers(counted.droppedInside())},
                   {"notSent", byNumbers(counted.notSent())},
                   {"segments", segments},
                   {"link", link}};
  // Derived, so not read back: recomputed from the rest.
  const LossJudgement loss = judgeLoss(counted);
  QJsonArray evidence;
  for (const LossPart& part : loss.parts)
    evidence.append(QJsonObject{
        {"cause", lossCauseName(part.cause)}, {"frames", double(part.frames)}, {"words", part.evidence}});
  json["cause"] = lossCauseName(loss.cause);
  json["causeEvidence"] = evidence;
  // Without link samples "atEnd" is left out, and capturedAfterStop with it. The two queue figures
  // repeat the last sample and are read back from the columns instead.
  if (!counted.link.isEmpty()) {
    const LinkSample& end = counted.link.last();
    json["atEnd"] = QJsonObject{{"capturedAfterStop", double(counted.capturedAfterStop)},
                                {"queuedFrames", knownOrNull(end.queuedFrames)},
                                {"socketQueuedBytes", knownOrNull(end.socketQueuedBytes)}};
  }
  return json;
}

// Builds a local copy and assigns *out only at the end, so a failure leaves the caller's object
// untouched. why must point to a string, since it is written without a check.
bool countedFramesFromJson(const QJsonObject& json, CountedFrames* out, QString* why) {
  CountedFrames counted;
  const QString method = json.value("method").toString();
  // ArrivalTimes is not looked for: it is the default, and so also what a missing or unknown
  // method gives.
  for (FrameCounting c : {FrameCounting::SenderNumbers, FrameCounting::SenderClock})
    if (method == countingName(c))
      counted.counting = c;
  auto number = [&](const QJsonObject& o, const char* key, qint64* value) {
    return summaryNumber(o.value(QLatin1String(key)), QLatin1String(key), value, why);
  };
  if (!number(json, "untilMs", &counted.untilMs) || !number(json, "lagAtEndMs", &counted.lagAtEndMs) ||
      !number(json, "longestLagMs", &counted.longestLagMs) ||
      !number(json.value("atEnd").toObject(), "capturedAfterStop", &counted.capturedAfterStop))
    return false;
  for (const QJsonValue& value : json.value("segments").toArray()) {
    const QJsonObject o = value.toObject();
    RateSegment s;
    // "30000/1001" gives 30000 and 1001. A missing part reads as an empty string and fails
    // toInt(), the size test refuses a third part, and a zero is refused because the rate is used
    // as a divisor.
    const QStringList rate = o.value("rate").toString().split('/');
    bool okN = false, okD = false;
    s.rateN = rate.value(0).toInt(&okN);
    s.rateD = rate.value(1).toInt(&okD);
    if (rate.size() != 2 || !okN || !okD || s.rateN <= 0 || s.rateD <= 0) {
      *why = "a segment's \"rate\" is not a rate N/D of two positive whole numbers";
      return false;
    }
    if (!number(o, "firstMs", &s.firstMs) || !number(o, "lastMs", &s.lastMs) ||
        !number(o, "frames", &s.frames) || !number(o, "due", &s.due) || !number(o, "lost", &s.lost) ||
        !number(o, "droppedInside", &s.droppedInside) || !number(o, "longestGapMs", &s.longestGapMs) ||
        !number(o, "longestStallMs", &s.longestStallMs))
      return false;
    counted.segments.append(s);
  }
  const QJsonObject link = json.value("link").toObject();
  // The atMs column sets the number of samples. Entries beyond it in a longer column are ignored;
  // one missing from a shorter column reaches summaryNumber() as an undefined value.
  const int samples = link.value("atMs").toArray().size();
  counted.link.resize(samples);
  for (const LinkColumn& column : LinkColumns) {
    const QJsonArray values = link.value(column.name).toArray();
    for (int i = 0; i < samples; ++i)
      if (!summaryNumber(values.at(i), QString("link %1").arg(column.name), &(counted.link[i].*column.field),
                         why))
        return false;
  }
  *out = counted;
  return true;
}
