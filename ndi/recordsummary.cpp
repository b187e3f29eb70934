/*
 * Judges each receiver's measured numbers, words the result for people and turns a test into its
 * summary JSON and back. verdictReasons gives the reasons a receiver fell short; the lines, the
 * headline and the JSON do not call it but use the reasons and the fullRate flag already stored in
 * the ReceiverSummary, so these must be filled in first. Reading a summary back restores only the
 * facts about the test and its receivers, not the figures measured from rows. The writer and the
 * reader must agree on the JSON keys and on null standing for an unknown value.
 */
#include "recordsummary.h"

#include "frameverdict.h"
#include "summarynumber.h"

#include "tavo_ndi_ext.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

namespace {

const char* const TooFewFrames = "too few frames to fill the measuring window";
const char* const NoFrames = "no frames arrived";
// While a test runs, a receiver without a frame is not yet short: connecting
// takes a moment.
constexpr qint64 FirstFrameGraceMs = 5000;

double rounded(double value, int decimals = 3) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// Unknown becomes null, so that a reader can tell it from a counted zero. Other values go out as
// doubles, which hold whole numbers exactly up to 2^53.
QJsonValue knownOrNull(qint64 value) {
  return value == Unknown ? QJsonValue() : QJsonValue(static_cast<double>(value));
}

bool summaryNumber(const QJsonObject& object, const char* key, qint64* out, QString* why, qint64 minimum = 0,
                   qint64 maximum = 1000000000000) {
  // The leading :: picks the function of summarynumber.h over this one of the same name, which
  // adds the key lookup and the default range.
  return ::summaryNumber(object.value(QLatin1String(key)), QLatin1String(key), out, why, minimum, maximum);
}

QJsonValue textOrNull(const QString& text) {
  return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QString fpsText(double fps) {
  return QString::number(fps, 'f', 2);
}

QString seconds(qint64 ms) {
  return QString::number(ms / 1000.0, 'f', 1) + " s";
}

// "517 ms", "1.2 s".
QString duration(qint64 ms) {
  return ms < 1000 ? QString("%1 ms").arg(ms) : seconds(ms);
}

// " (the connection to the source was lost at 4.0 s)" for a receiver whose
// stream ended early.
QString streamEnd(const ReceiverFacts& f) {
  if (f.streamEndMs == Unknown)
    return QString();
  // Both texts go into one arg call, so a %2 inside the end reason is not taken for the
  // placeholder of the time.
  return QString(" (%1 at %2)")
      .arg(f.endReason.isEmpty() ? "its stream ended" : f.endReason, seconds(f.streamEndMs));
}

QString missingReason(const ReceiverSummary& s, qint64 lost, qint64 dropped) {
  QStringList counted;
  if (lost > 0)
    counted << QString("%1 frames lost before it").arg(lost);
  if (dropped > 0)
    counted << QString("%1 frames dropped inside it").arg(dropped);
  // The counted losses explain the whole gap, so they stand alone. Otherwise the total leads: with
  // 3 lost, 2 dropped and 10 missing, the text is "10 frames missing (3 frames lost before it, 2
  // frames dropped inside it)".
  if (lost + dropped >= s.framesMissing)
    return counted.join(", ");
  QString reason = QString("%1 frames missing").arg(s.framesMissing);
  if (!counted.isEmpty())
    reason += " (" + counted.join(", ") + ")";
  return reason;
}

} // namespace

// The rules are tried in order: no frames at all, then the frame count where there is one, then
// the rates measured from the rows. The first two return at once, so a receiver judged by its
// count is not judged by its rates as well. An empty list means nothing was found short.
QStringList verdictReasons(const ReceiverSummary& s) {
  using namespace SummaryLimits;
  if (s.frames == 0) {
    // How it ended comes first: a receiver the source refused got nothing
    // to measure.
    QStringList reasons;
    if (!s.facts.endReason.isEmpty())
      reasons << s.facts.endReason;
    return reasons << NoFrames;
  }
  if (!s.facts.counted.segments.isEmpty()) {
    FrameVerdictInput input;
    input.counted = s.facts.counted;
    input.endMs = s.facts.endTimeMs;
    input.streamEndMs = s.facts.streamEndMs;
    input.endReason = s.facts.endReason;
    input.tolerance = s.facts.tolerance;
    // The rows know the last frame to the millisecond; the count is
    // reported about once a second.
    input.closingSilenceMs = s.closingSilenceMs;
    return frameVerdictReasons(input);
  }
  // Must come before the period is computed, which divides by this rate.
  if (s.nominalFps <= 0)
    return {"the source gave no frame rate"};
  QStringList reasons;
  // The length of one frame in ms, about 16.7 at 60 fps. The silence limits below are multiples of
  // it, so a slower source is allowed longer pauses.
  const double period = 1000.0 / s.nominalFps;
  if (s.meanFps < MeanShare * s.nominalFps)
    reasons << QString("mean %1 fps is below %2 % of %3 fps")
                   .arg(fpsText(s.meanFps))
                   .arg(MeanShare * 100)
                   .arg(fpsText(s.nominalFps));
  // A negative share means that no measuring window was filled. That counts as a reason here,
  // while reasonsSoFar takes it out again for a running test.
  if (s.shareAtRate < 0)
    reasons << TooFewFrames;
  else if (s.shareAtRate < SamplesAtRate)
    reasons << QString("only %1 % of samples at full rate").arg(rounded(s.shareAtRate * 100, 1));
  if (s.frameLengthMax > SilencePeriods * period)
    reasons << duration(s.frameLengthMax) + " without frames";
  if (s.closingSilenceMs != Unknown && s.closingSilenceMs > SilencePeriods * period)
    reasons << "no frames for the last " + duration(s.closingSilenceMs) + " of the test" + streamEnd(s.facts);
  const qint64 lost = s.facts.lostBefore == Unknown ? 0 : s.facts.lostBefore;
  const qint64 dropped = s.facts.droppedInside == Unknown ? 0 : s.facts.droppedInside;
  // The larger of the two counts, not their sum, because both can cover the same frames: 3 lost, 2
  // dropped and 8 missing by the rows give 8, not 13.
  const qint64 missing = std::max<qint64>(lost + dropped, s.framesMissing);
  // The share is taken of all frames that should have come: 990 received and 10 missing make 10 of
  // 1000, or 1 %.
  if (missing > MissingShare * static_cast<double>(s.frames + missing))
    reasons << missingReason(s, lost, dropped);
  return reasons;
}

// Puts the evidence for the loss in place of the bare count: reasons A, B with evidence x, y
// become x, y, B. The reasons stay as they are when there is no evidence or no frame count, or
// when the loss is within the tolerance, since the first reason is then not about undelivered
// frames.
QStringList explainedReasons(const ReceiverSummary& s) {
  const CountedFrames& c = s.facts.counted;
  if (s.reasons.isEmpty() || s.loss.parts.isEmpty() || c.segments.isEmpty() ||
      framesNotDelivered(c) <= s.facts.tolerance)
    return s.reasons;
  // The frames not delivered are the first reason of the frame rule.
  QStringList explained;
  for (const LossPart& part : s.loss.parts)
    explained << part.evidence;
  return explained + s.reasons.mid(1);
}

QString toleranceLine(qint64 tolerance) {
  if (tolerance <= 0)
    return "every frame must arrive";
  return QString("up to %1 %2 may go missing per receiver")
      .arg(tolerance)
      .arg(tolerance == 1 ? "frame" : "frames");
}

// One line per source, in the order the sources first appear. The name is put in front only when
// there is more than one source; a source whose receivers have no notes gets no line but still
// counts for that.
QStringList sourceLines(const QVector<ReceiverSummary>& receivers) {
  QStringList sources;
  for (const ReceiverSummary& r : receivers)
    if (!sources.contains(r.facts.sourceName))
      sources << r.facts.sourceName;
  QStringList lines;
  for (const QString& source : sources) {
    // The receivers of one source saw the same source: the first that tells.
    for (const ReceiverSummary& r : receivers) {
      if (r.facts.sourceName != source || r.sourceNotes.isEmpty())
        continue;
      const QString notes = r.sourceNotes.join(", then ");
      lines << (sources.size() > 1 ? source + ": " + notes : notes);
      break;
    }
  }
  return lines;
}

// The verdict while a test still runs. A receiver without frames gets no reason at 3 s and "no
// frames arrived" at 6 s; if its stream has already ended, the grace does not apply and the full
// rules answer at once.
QStringList reasonsSoFar(const ReceiverSummary& s) {
  if (s.frames == 0 && s.facts.streamEndMs == Unknown)
    return s.facts.endTimeMs > FirstFrameGraceMs ? QStringList{NoFrames} : QStringList();
  QStringList reasons = verdictReasons(s);
  // Matched by its text, so verdictReasons must add this very constant. A window not yet filled is
  // no failure while frames are still coming.
  reasons.removeAll(TooFewFrames);
  return reasons;
}

bool allFullRate(const QVector<ReceiverSummary>& receivers) {
  for (const ReceiverSummary& r : receivers)
    if (!r.fullRate)
      return false;
  // Without this check an empty list would pass, as no receiver in it is short.
  return !receivers.isEmpty();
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
                       .arg(r.facts.sourceName, explainedReasons(r).join(", "));
  }
  QString line = QString("%1 of %2 receivers kept full rate").arg(full).arg(receivers.size());
  if (!shortOnes.isEmpty())
    line += "; " + shortOnes.join("; ");
  return line;
}

QString verdictHeadline(const QVector<ReceiverSummary>& receivers) {
  const QString dash = QStringLiteral(" \u2014 ");
  // The single arg fills both %1 places, as both numbers are the same here.
  if (allFullRate(receivers))
    return "PASS" + dash + QString("%1 of %1 receivers kept full rate").arg(receivers.size());
  if (receivers.isEmpty())
    return "SHORT" + dash + "no receiver recorded a frame";
  const ReceiverSummary* first = nullptr;
  int shortCount = 0;
  for (const ReceiverSummary& r : receivers) {
    if (r.fullRate)
      continue;
    if (!first)
      first = &r;
    ++shortCount;
  }
  // With more than one short, how many first: the line may be cut to fit.
  QString line = "SHORT" + dash;
  if (shortCount > 1)
    line += QString("%1 of %2 receivers short; ").arg(shortCount).arg(receivers.size());
  // first is set by now: the list is not empty and not all receivers are at full rate, so the loop
  // met at least one that is short.
  return line +
         QString("receiver %1: %2").arg(first->facts.receiverIndex).arg(explainedReasons(*first).join(", "));
}

QString testEndName(TestEnd end) {
  switch (end) {
  case TestEnd::Timer:
    return "timer";
  case TestEnd::Stopped:
    return "stopped";
  case TestEnd::Closed:
    return "closed";
  case TestEnd::Interrupted:
    return "interrupted";
  case TestEnd::SourcesGone:
    return "sources-gone";
  case TestEnd::Unknown:
    break;
  }
  return QString();
}

TestEnd testEndFromName(const QString& name) {
  // Compares with the names testEndName gives, so the spelling is kept in one place. A new TestEnd
  // value must be added to this list too, or it reads back as Unknown; an empty or strange name
  // does the same.
  for (TestEnd end :
       {TestEnd::Timer, TestEnd::Stopped, TestEnd::Closed, TestEnd::Interrupted, TestEnd::SourcesGone})
    if (testEndName(end) == name)
      return end;
  return TestEnd::Unknown;
}

bool endedByUser(TestEnd end) {
  return end == TestEnd::Stopped || end == TestEnd::Closed || end == TestEnd::Interrupted;
}

QString testEndLine(const TestFacts& test) {
  // Up to six significant digits without trailing zeros: 300000 ms gives "300 s" and 1500 ms "1.5
  // s", while the actual length has one fixed decimal.
  const QString planned = QString::number(test.plannedLengthMs / 1000.0, 'g', 6) + " s";
  const QString at = seconds(test.actualLengthMs);
  switch (test.end) {
  case TestEnd::Timer:
    return "ran its whole length of " + planned;
  case TestEnd::Stopped:
    return QString("stopped by the user at %1 of %2").arg(at, planned);
  case TestEnd::Closed:
    return QString("stopped by the user at %1 of %2 (the window was closed)").arg(at, planned);
  case TestEnd::Interrupted:
    return QString("stopped by the user at %1 of %2 (Ctrl-C or SIGTERM)").arg(at, planned);
  case TestEnd::SourcesGone:
    return QString("ended at %1 of %2: every receiver's stream had ended").arg(at, planned);
  case TestEnd::Unknown:
    break;
  }
  return QString();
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
    // Negative values mark figures that could not be measured; they go out as null, not as
    // numbers. The share keeps four decimals, so 0.98768 becomes 0.9877.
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
    o["streamEndMs"] = knownOrNull(f.streamEndMs);
    o["endReason"] = textOrNull(f.endReason);
    o["verdict"] = r.fullRate ? "full-rate" : "short";
    o["reasons"] = QJsonArray::fromStringList(r.reasons);
    o["explained"] = QJsonArray::fromStringList(explainedReasons(r));
    o["sourceNotes"] = QJsonArray::fromStringList(r.sourceNotes);
    o["counted"] = f.counted.kept ? QJsonValue(countedFramesJson(f.counted)) : QJsonValue();
    list.append(o);
  }
  QJsonObject json;
  json["schema"] = SummarySchemaVersion;
  json["record"] = recordName;
  json["start"] = test.start.isValid() ? QJsonValue(test.start.toString(Qt::ISODate)) : QJsonValue();
  json["plannedLengthMs"] = knownOrNull(test.plannedLengthMs);
  json["actualLengthMs"] = knownOrNull(test.actualLengthMs);
  json["endReason"] = textOrNull(testEndName(test.end));
  json["ended"] = textOrNull(testEndLine(test));
  json["tolerance"] = static_cast<double>(test.tolerance);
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
  // Holds why by reference, so it joins the place with whatever the failed check has just written
  // there. The caller may pass a null error.
  const auto refused = [&](const QString& where) {
    if (error)
      *error = where + why;
    return false;
  };
  const int schema = json.value("schema").toInt();
  // Checked before the outputs are touched. A refusal further down leaves test and receivers
  // partly filled, so they are to be used only after true. A missing schema reads as 0 and is
  // treated like schema 1.
  if (schema > SummarySchemaVersion) {
    why = QString("a summary of schema %1, newer than this program reads (%2)")
              .arg(schema)
              .arg(SummarySchemaVersion);
    return refused(QString());
  }
  test = TestFacts{};
  test.start = QDateTime::fromString(json.value("start").toString(), Qt::ISODate);
  // Schema 1 knew the planned length only, as lengthMs.
  if (!summaryNumber(json, schema >= 2 ? "plannedLengthMs" : "lengthMs", &test.plannedLengthMs, &why) ||
      !summaryNumber(json, "actualLengthMs", &test.actualLengthMs, &why))
    return refused(QString());
  test.end = testEndFromName(json.value("endReason").toString());
  // Read before the receivers, because each of them gets a copy of this value; their entries hold
  // none of their own.
  if (!summaryNumber(json, "tolerance", &test.tolerance, &why))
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
    // The upper limit makes the cast to int below lossless, and indexes start at 1.
    if (!summaryNumber(o, "receiver", &index, &why, 1, std::numeric_limits<int>::max()))
      return refused(where);
    f.receiverIndex = static_cast<int>(index);
    const QJsonValue rate = o.value("nominalRate");
    if (!rate.isNull() && !rate.isUndefined()) {
      const QStringList parts = rate.toString().split('/');
      bool okN = false, okD = false;
      // value() gives an empty string for a part that is not there, so "30" without a slash fails
      // in toInt instead of reading past the list.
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
        !summaryNumber(o, "endTimeMs", &f.endTimeMs, &why) ||
        !summaryNumber(o, "streamEndMs", &f.streamEndMs, &why))
      return refused(where);
    f.codec = o.value("codec").toString(f.codec);
    f.tolerance = test.tolerance;
    f.endReason = o.value("endReason").toString();
    // Only an explicit null means that no count was kept. An absent key is not null in Qt and goes
    // to the parser as an empty object.
    if (o.value("counted").isNull())
      f.counted.kept = false;
    else if (!countedFramesFromJson(o.value("counted").toObject(), &f.counted, &why))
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
  // Only the exact ending .csv is replaced: a.csv gives a.json, while a.CSV gives a.CSV.json.
  if (path.endsWith(".csv"))
    path.chop(4);
  return path + ".json";
}
