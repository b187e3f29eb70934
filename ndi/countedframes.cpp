#include "countedframes.h"

#include <QJsonArray>

namespace {

template <typename Figure> qint64 total(const CountedFrames& counted, Figure figure) {
  qint64 sum = 0;
  for (const RateSegment& segment : counted.segments)
    sum += figure(segment);
  return sum;
}

QJsonValue knownOrNull(qint64 value) {
  return value < 0 ? QJsonValue() : QJsonValue(double(value));
}

qint64 knownOr(const QJsonValue& value, qint64 fallback = -1) {
  return value.isDouble() ? qint64(value.toDouble()) : fallback;
}

// The link samples column by column: a test of minutes has hundreds.
struct LinkColumn {
  const char* name;
  qint64 LinkSample::*field;
};
constexpr LinkColumn LinkColumns[] = {
    {"atMs", &LinkSample::atMs},
    {"framesRead", &LinkSample::framesRead},
    {"queuedFrames", &LinkSample::queuedFrames},
    {"busyFrames", &LinkSample::busyFrames},
    {"busyUs", &LinkSample::busyUs},
    {"socketQueuedBytes", &LinkSample::socketQueuedBytes},
    {"bytesReceived", &LinkSample::bytesReceived},
    {"videoBytes", &LinkSample::videoBytes},
    {"outOfOrder", &LinkSample::outOfOrder},
    {"roundTripUs", &LinkSample::roundTripUs},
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
  auto byNumbers = [numbers](qint64 value) { return numbers ? QJsonValue(double(value)) : QJsonValue(); };
  QJsonArray segments;
  for (const RateSegment& s : counted.segments)
    segments.append(QJsonObject{{"rate", QString("%1/%2").arg(s.rateN).arg(s.rateD)},
                                {"firstMs", double(s.firstMs)},
                                {"lastMs", double(s.lastMs)},
                                {"frames", double(s.frames)},
                                {"due", double(s.due)},
                                {"lost", byNumbers(s.lost)},
                                {"droppedInside", byNumbers(s.droppedInside)},
                                {"notSent", byNumbers(s.notSent())},
                                {"longestGapMs", double(s.longestGapMs)}});
  QJsonObject link;
  for (const LinkColumn& column : LinkColumns) {
    QJsonArray values;
    for (const LinkSample& sample : counted.link)
      values.append(knownOrNull(sample.*column.field));
    link[column.name] = values;
  }
  QJsonObject json{{"method", countingName(counted.counting)},
                   {"untilMs", knownOrNull(counted.untilMs)},
                   {"frames", double(counted.frames())},
                   {"due", double(counted.due())},
                   {"lost", byNumbers(counted.lost())},
                   {"droppedInside", byNumbers(counted.droppedInside())},
                   {"notSent", byNumbers(counted.notSent())},
                   {"segments", segments},
                   {"link", link}};
  if (!counted.link.isEmpty()) {
    const LinkSample& end = counted.link.last();
    json["atEnd"] = QJsonObject{{"capturedAfterStop", double(counted.capturedAfterStop)},
                                {"queuedFrames", knownOrNull(end.queuedFrames)},
                                {"socketQueuedBytes", knownOrNull(end.socketQueuedBytes)}};
  }
  return json;
}

CountedFrames countedFramesFromJson(const QJsonObject& json) {
  CountedFrames counted;
  const QString method = json.value("method").toString();
  for (FrameCounting c : {FrameCounting::SenderNumbers, FrameCounting::SenderClock})
    if (method == countingName(c))
      counted.counting = c;
  counted.untilMs = knownOr(json.value("untilMs"));
  counted.capturedAfterStop = knownOr(json.value("atEnd").toObject().value("capturedAfterStop"), 0);
  for (const QJsonValue& value : json.value("segments").toArray()) {
    const QJsonObject o = value.toObject();
    RateSegment s;
    s.rateN = o.value("rate").toString().section('/', 0, 0).toInt();
    s.rateD = o.value("rate").toString().section('/', 1, 1).toInt();
    s.firstMs = knownOr(o.value("firstMs"), 0);
    s.lastMs = knownOr(o.value("lastMs"), 0);
    s.frames = knownOr(o.value("frames"), 0);
    s.due = knownOr(o.value("due"), 0);
    s.lost = knownOr(o.value("lost"), 0);
    s.droppedInside = knownOr(o.value("droppedInside"), 0);
    s.longestGapMs = knownOr(o.value("longestGapMs"), 0);
    counted.segments.append(s);
  }
  const QJsonObject link = json.value("link").toObject();
  const int samples = link.value("atMs").toArray().size();
  counted.link.resize(samples);
  for (const LinkColumn& column : LinkColumns) {
    const QJsonArray values = link.value(column.name).toArray();
    for (int i = 0; i < samples; ++i)
      counted.link[i].*column.field = knownOr(values.at(i));
  }
  return counted;
}
