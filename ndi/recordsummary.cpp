#include "recordsummary.h"

#include "summarynumber.h"

#include "tavo_ndi_ext.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double rounded(double value, int decimals = 3) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

QJsonValue knownOrNull(qint64 value) {
  return value == Unknown ? QJsonValue() : QJsonValue(static_cast<double>(value));
}

bool summaryNumber(const QJsonObject& object, const char* key, qint64* out, QString* why, qint64 minimum = 0,
                   qint64 maximum = 1000000000000) {
  return ::summaryNumber(object.value(QLatin1String(key)), QLatin1String(key), out, why, minimum, maximum);
}

QString fpsText(double fps) {
  return QString::number(fps, 'f', 2);
}

QStringList shortReasons(const ReceiverSummary& s) {
  using namespace SummaryLimits;
  // How it ended comes first: a receiver the source refused got nothing to
  // measure.
  QStringList reasons;
  if (!s.facts.endReason.isEmpty())
    reasons << s.facts.endReason;
  if (s.frames == 0)
    return reasons << "no frames received";
  if (s.nominalFps <= 0)
    return reasons << "the source gave no frame rate";
  const double period = 1000.0 / s.nominalFps;
  if (s.meanFps < MeanShare * s.nominalFps)
    reasons << QString("mean %1 fps is below %2 % of %3 fps")
                   .arg(fpsText(s.meanFps))
                   .arg(MeanShare * 100)
                   .arg(fpsText(s.nominalFps));
  if (s.shareAtRate < 0)
    reasons << "too few frames to fill the measuring window";
  else if (s.shareAtRate < SamplesAtRate)
    reasons << QString("only %1 % of samples at full rate").arg(rounded(s.shareAtRate * 100, 1));
  if (s.longestSilenceMs > SilencePeriods * period)
    reasons << QString("%1 ms without a frame").arg(s.longestSilenceMs);
  qint64 counted = 0;
  if (s.facts.lostBefore != Unknown)
    counted += s.facts.lostBefore;
  if (s.facts.droppedInside != Unknown)
    counted += s.facts.droppedInside;
  const qint64 missing = std::max<qint64>(counted, s.framesMissing);
  if (missing > MissingShare * static_cast<double>(s.frames + missing))
    reasons << QString("%1 frames missing").arg(missing);
  return reasons;
}

} // namespace

int percentile(QVector<int> values, double p) {
  if (values.isEmpty())
    return 0;
  std::sort(values.begin(), values.end());
  const int rank = static_cast<int>(std::ceil(p / 100.0 * values.size()));
  return values.at(std::clamp(rank, 1, static_cast<int>(values.size())) - 1);
}

ReceiverSummary summariseReceiver(const QVector<RecordSample>& samples, const ReceiverFacts& facts) {
  ReceiverSummary s;
  s.facts = facts;
  s.frames = samples.size();
  if (facts.rateN > 0 && facts.rateD > 0) {
    s.nominalFps = static_cast<double>(facts.rateN) / facts.rateD;
    s.nominalExact = true;
  } else if (!samples.isEmpty()) {
    s.nominalFps = samples.first().defaultFPS;
  }
  if (samples.isEmpty()) {
    if (facts.endTimeMs != Unknown)
      s.closingSilenceMs = s.longestSilenceMs = facts.endTimeMs;
    s.reasons = shortReasons(s);
    return s;
  }

  const RecordSample& first = samples.first();
  const RecordSample& last = samples.last();
  if (samples.size() >= 2 && last.time > first.time)
    s.meanFps = (samples.size() - 1) * 1000.0 / (last.time - first.time);

  // The receiver's window holds as many arrivals as the integer rate; its
  // first samples also count the time before the first frame.
  const int window = static_cast<int>(std::clamp(first.defaultFPS, 1.0, static_cast<double>(samples.size())));
  int atRate = 0;
  int windowed = 0;
  for (int i = window; i < samples.size(); ++i) {
    const double fps = samples.at(i).fps;
    s.lowestFps = windowed == 0 ? fps : std::min(s.lowestFps, fps);
    ++windowed;
    if (fps >= SummaryLimits::SampleShare * s.nominalFps)
      ++atRate;
  }
  if (windowed > 0)
    s.shareAtRate = static_cast<double>(atRate) / windowed;

  QVector<int> lengths;
  lengths.reserve(samples.size());
  const double period = s.nominalFps > 0 ? 1000.0 / s.nominalFps : 0;
  for (int i = 1; i < samples.size(); ++i) {
    const int length = samples.at(i).frameLength;
    lengths.append(length);
    if (period > 0 && length > SummaryLimits::GapPeriods * period)
      ++s.gaps;
  }
  // Counted over the whole span, not gap by gap: a frame that comes late
  // leaves a long interval and a short one, but nothing missing.
  if (period > 0) {
    const double due = std::round((last.time - first.time) / period) + 1;
    s.framesMissing = static_cast<int>(std::clamp(due - samples.size(), 0.0, 1e9));
  }
  s.frameLengthP50 = percentile(lengths, 50);
  s.frameLengthP95 = percentile(lengths, 95);
  s.frameLengthP99 = percentile(lengths, 99);
  s.frameLengthMax = lengths.isEmpty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
  s.longestSilenceMs = s.frameLengthMax;
  if (facts.endTimeMs != Unknown) {
    s.closingSilenceMs = std::max<qint64>(0, facts.endTimeMs - last.time);
    s.longestSilenceMs = std::max(s.longestSilenceMs, s.closingSilenceMs);
  }
  s.reasons = shortReasons(s);
  s.fullRate = s.reasons.isEmpty();
  return s;
}

QVector<ReceiverSummary> summariseRecord(const QVector<RecordSample>& samples,
                                         const QVector<ReceiverFacts>& facts) {
  using Key = QPair<QString, int>;
  QVector<Key> order;
  QHash<Key, QVector<RecordSample>> byReceiver;
  for (const RecordSample& sample : samples) {
    const Key key(sample.sourceName, sample.receiverIndex);
    auto it = byReceiver.find(key);
    if (it == byReceiver.end()) {
      order.append(key);
      it = byReceiver.insert(key, {});
    }
    it->append(sample);
  }
  // Receivers that never received a frame have facts but no rows.
  for (const ReceiverFacts& f : facts) {
    const Key key(f.sourceName, f.receiverIndex);
    if (!byReceiver.contains(key)) {
      order.append(key);
      byReceiver.insert(key, {});
    }
  }
  // Receivers in their own order, whichever of them sent its first sample first.
  std::stable_sort(order.begin(), order.end(),
                   [](const Key& a, const Key& b) { return a.second < b.second; });
  QVector<ReceiverSummary> result;
  for (const Key& key : order) {
    ReceiverFacts known;
    known.sourceName = key.first;
    known.receiverIndex = key.second;
    for (const ReceiverFacts& f : facts)
      if (f.sourceName == key.first && f.receiverIndex == key.second)
        known = f;
    result.append(summariseReceiver(byReceiver.value(key), known));
  }
  return result;
}

QString verdictLine(const QVector<ReceiverSummary>& receivers) {
  if (receivers.isEmpty())
    return "No receiver recorded a frame";
  int full = 0;
  QStringList shortOnes;
  for (const ReceiverSummary& r : receivers) {
    if (r.fullRate)
      ++full;
    else
      shortOnes << QString("receiver %1 of %2: %3")
                       .arg(r.facts.receiverIndex)
                       .arg(r.facts.sourceName, r.reasons.join(", "));
  }
  QString line = QString("%1 of %2 receivers kept full rate").arg(full).arg(receivers.size());
  if (!shortOnes.isEmpty())
    line += "; " + shortOnes.join("; ");
  return line;
}

QJsonObject summaryJson(const QString& recordName, const TestFacts& test,
                        const QVector<ReceiverSummary>& receivers) {
  QJsonArray list;
  int full = 0;
  for (const ReceiverSummary& r : receivers) {
    full += r.fullRate ? 1 : 0;
    const ReceiverFacts& f = r.facts;
    QJsonObject o;
    o["source"] = f.sourceName;
    o["receiver"] = f.receiverIndex;
    o["frames"] = r.frames;
    o["framesReceived"] = knownOrNull(f.framesReceived);
    o["lostBefore"] = knownOrNull(f.lostBefore);
    o["droppedInside"] = knownOrNull(f.droppedInside);
    o["nominalRate"] = r.nominalExact ? QJsonValue(QString("%1/%2").arg(f.rateN).arg(f.rateD)) : QJsonValue();
    o["nominalFps"] = rounded(r.nominalFps);
    o["meanFps"] = rounded(r.meanFps);
    o["lowestFps"] = r.lowestFps < 0 ? QJsonValue() : QJsonValue(rounded(r.lowestFps));
    o["shareAtRate"] = r.shareAtRate < 0 ? QJsonValue() : QJsonValue(rounded(r.shareAtRate, 4));
    o["frameLengthMs"] = QJsonObject{{"p50", r.frameLengthP50},
                                     {"p95", r.frameLengthP95},
                                     {"p99", r.frameLengthP99},
                                     {"max", r.frameLengthMax}};
    o["gaps"] = r.gaps;
    o["framesMissing"] = r.framesMissing;
    o["closingSilenceMs"] = knownOrNull(r.closingSilenceMs);
    o["longestSilenceMs"] = static_cast<double>(r.longestSilenceMs);
    o["endTimeMs"] = knownOrNull(f.endTimeMs);
    o["codec"] = f.codec;
    o["endReason"] = f.endReason.isEmpty() ? QJsonValue() : QJsonValue(f.endReason);
    o["verdict"] = r.fullRate ? "full-rate" : "short";
    o["reasons"] = QJsonArray::fromStringList(r.reasons);
    o["counted"] = countedFramesJson(f.counted);
    list.append(o);
  }
  QJsonObject json;
  json["schema"] = SummarySchemaVersion;
  json["record"] = recordName;
  json["start"] = test.start.isValid() ? QJsonValue(test.start.toString(Qt::ISODate)) : QJsonValue();
  json["lengthMs"] = knownOrNull(test.lengthMs);
  json["mode"] = test.mode;
  json["runtime"] = test.runtime;
  json["machine"] = QJsonObject{{"host", test.host}, {"kernel", test.kernel}, {"cpu", test.cpu}};
  json["receiverCount"] = receivers.size();
  json["receiversAtFullRate"] = full;
  json["verdict"] = verdictLine(receivers);
  json["receivers"] = list;
  return json;
}

bool readSummaryFacts(const QJsonObject& json, TestFacts& test, QVector<ReceiverFacts>& receivers,
                      QString* error) {
  QString why;
  const auto refused = [&](const QString& where) {
    if (error)
      *error = where + why;
    return false;
  };
  test.start = QDateTime::fromString(json.value("start").toString(), Qt::ISODate);
  test.lengthMs = Unknown;
  if (!summaryNumber(json, "lengthMs", &test.lengthMs, &why))
    return refused(QString());
  test.mode = json.value("mode").toString();
  test.runtime = json.value("runtime").toString();
  const QJsonObject machine = json.value("machine").toObject();
  test.host = machine.value("host").toString();
  test.kernel = machine.value("kernel").toString();
  test.cpu = machine.value("cpu").toString();
  receivers.clear();
  const QJsonArray list = json.value("receivers").toArray();
  for (int i = 0; i < list.size(); ++i) {
    const QJsonObject o = list.at(i).toObject();
    const QString where = QString("receiver entry %1: ").arg(i + 1);
    ReceiverFacts f;
    f.sourceName = o.value("source").toString();
    qint64 index = 0;
    if (!summaryNumber(o, "receiver", &index, &why, 1, std::numeric_limits<int>::max()))
      return refused(where);
    f.receiverIndex = static_cast<int>(index);
    const QJsonValue rate = o.value("nominalRate");
    if (!rate.isNull() && !rate.isUndefined()) {
      const QStringList parts = rate.toString().split('/');
      bool okN = false, okD = false;
      f.rateN = parts.value(0).toInt(&okN);
      f.rateD = parts.value(1).toInt(&okD);
      if (parts.size() != 2 || !okN || !okD || f.rateN <= 0 || f.rateD <= 0) {
        why = "\"nominalRate\" is not a rate N/D of two positive whole numbers";
        return refused(where);
      }
    }
    if (!summaryNumber(o, "framesReceived", &f.framesReceived, &why) ||
        !summaryNumber(o, "lostBefore", &f.lostBefore, &why) ||
        !summaryNumber(o, "droppedInside", &f.droppedInside, &why) ||
        !summaryNumber(o, "endTimeMs", &f.endTimeMs, &why))
      return refused(where);
    f.codec = o.value("codec").toString(f.codec);
    f.endReason = o.value("endReason").toString();
    if (!countedFramesFromJson(o.value("counted").toObject(), &f.counted, &why))
      return refused(where);
    receivers.append(f);
  }
  return true;
}

QString videoCodecName(int codec) {
  switch (codec) {
  case tavo_ndi_video_codec_speedhq:
    return QStringLiteral("SpeedHQ");
  case tavo_ndi_video_codec_uncompressed:
    return QStringLiteral("uncompressed");
  default:
    return QStringLiteral("unknown");
  }
}

QString summaryPathFor(const QString& recordPath) {
  QString path = recordPath;
  if (path.endsWith(".csv"))
    path.chop(4);
  return path + ".json";
}

bool writeSummaryBeside(const QString& recordPath, const TestFacts& test, const QVector<ReceiverFacts>& facts,
                        QString* error) {
  const RecordReadResult record = readRecordFile(recordPath);
  if (!record.ok()) {
    if (error)
      *error = record.error;
    return false;
  }
  const QJsonObject json =
      summaryJson(QFileInfo(recordPath).fileName(), test, summariseRecord(record.samples, facts));
  QSaveFile file(summaryPathFor(recordPath));
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson()) < 0 || !file.commit()) {
    if (error)
      *error = QString("cannot write %1: %2").arg(file.fileName(), file.errorString());
    return false;
  }
  return true;
}
