// The summary of a record: percentiles, gaps, silences, the verdict and how
// the test ended, on small records whose samples come from the receivers' own
// arithmetic.
#include "fixturestream.h"
#include "ndi/framemeasure.h"
#include "ndi/recordaccumulator.h"
#include "ndi/recordfile.h"
#include "ndi/recordreader.h"
#include "ndi/recordsummary.h"
#include "ndi/summarycollector.h"
#include "ndi/testrecorder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

// Builds rows and receiver facts for made-up arrival patterns and checks what the summary code
// concludes from them. samples() turns an Arrivals into one receiver's rows, facts() adds what the
// rows cannot tell, and both go through ReceiverAccumulator or summariseRecord to a
// ReceiverSummary. The cases about the end of a test take their facts from a SummaryCollector
// driven through start, onCounters and end. Other tests send facts through JSON and back, and the
// last one lets a TestRecorder write real files in a temporary home. The metatype declarations let
// these types be columns of a Qt Test table.
Q_DECLARE_METATYPE(ReceiverFacts)
Q_DECLARE_METATYPE(QVector<RecordSample>)

class TestRecordSummary : public QObject {
  Q_OBJECT

private slots:
  void percentiles_data();
  void percentiles();
  void receivers_data();
  void receivers();
  void oneOfFourShort();
  void judgedOnFrames_data();
  void judgedOnFrames();
  void endOfTest_data();
  void endOfTest();
  void soFar();
  void factsRoundTrip();
  void factsOutOfRange_data();
  void factsOutOfRange();
  void schemaOneFacts();
  void recorderLeavesRecordAndSummary();
};

namespace {

// The defaults describe a steady 60 fps source seen for 10 s, and each case changes only what it
// is about. The declared rate (rateN/rateD) and the rate at which frames arrive are separate, so a
// case can set them apart. A 0 in dropEvery or lateEvery, or a negative stallAtMs, switches that
// disturbance off.
struct Arrivals {
  int rateN = 60;
  int rateD = 1;
  double receivedFps = 60; // how often frames arrive
  int seconds = 10;
  int firstFrameMs = 150; // the time the receiver took to connect
  int dropEvery = 0;      // the source skips every K-th frame
  int stallAtMs = -1;     // nothing arrives for stallMs from here
  int stallMs = 0;
  int lateEvery = 0; // every K-th frame arrives lateMs late (the next one on time)
  int lateMs = 0;
};

// The samples one receiver would record for these arrivals.
QVector<RecordSample> samples(const Arrivals& a, const QString& name = "cam", int receiver = 1) {
  QVector<RecordSample> out;
  // window and prev live across the whole loop and are handed to measureFrame for each frame that
  // arrives, so the calls have to come in order of arrival. Dropped and stalled frames never reach
  // it, as with a real receiver.
  QList<int> window{0};
  int prev = 0;
  const double period = 1000.0 / a.receivedFps;
  // Each time is worked out from k and not from the frame before, so a skipped or late frame does
  // not shift the ones after it, and rounding errors do not add up.
  for (int k = 0;; ++k) {
    double t = a.firstFrameMs + k * period;
    if (a.dropEvery > 0 && k % a.dropEvery == a.dropEvery - 1)
      continue;
    if (a.stallAtMs >= 0 && t >= a.stallAtMs && t < a.stallAtMs + a.stallMs)
      continue;
    if (t > a.seconds * 1000)
      break;
    // Applied after the test for the end, so the last frame may land up to lateMs beyond the given
    // seconds.
    if (a.lateEvery > 0 && k % a.lateEvery == a.lateEvery - 1)
      t += a.lateMs;
    // Whole milliseconds, cut and not rounded: at 60 fps the frames fall on 150, 166, 183 and 200
    // ms, so steady steps are 16 or 17 ms and the longest silence of a steady stream is 17.
    const int ms = static_cast<int>(t);
    const FrameMeasure m = measureFrame(window, prev, ms, a.rateN, a.rateD);
    out.append({name, 1920, 1080, m.defaultFPS, ms, receiver, m.fps, m.ping});
  }
  return out;
}

// By default the counts are a known 0, which is not the same as Unknown, while the end time is
// Unknown, so no silence after the last frame can be judged unless a case passes one.
ReceiverFacts facts(const Arrivals& a, qint64 endTimeMs = Unknown, qint64 lost = 0, qint64 dropped = 0) {
  ReceiverFacts f;
  f.sourceName = "cam";
  f.receiverIndex = 1;
  f.rateN = a.rateN;
  f.rateD = a.rateD;
  f.lostBefore = lost;
  f.droppedInside = dropped;
  f.endTimeMs = endTimeMs;
  return f;
}

} // namespace

void TestRecordSummary::percentiles_data() {
  QTest::addColumn<QVector<int>>("values");
  QTest::addColumn<double>("p");
  QTest::addColumn<int>("expected");
  QVector<int> hundred;
  // Filled from 100 down to 1, so the expected values do not depend on the values arriving in
  // ascending order.
  for (int i = 100; i >= 1; --i)
    hundred.append(i);
  QTest::newRow("p50 of 1..100") << hundred << 50.0 << 50;
  QTest::newRow("p95 of 1..100") << hundred << 95.0 << 95;
  QTest::newRow("p99 of 1..100") << hundred << 99.0 << 99;
  QTest::newRow("p100 of 1..100") << hundred << 100.0 << 100;
  QTest::newRow("one value") << QVector<int>{17} << 99.0 << 17;
  // Half of three values is rank 1.5, which rounds up to the second smallest, 17. The result is a
  // value that occurred, not a mean of two neighbours.
  QTest::newRow("nearest rank rounds up") << QVector<int>{16, 17, 33} << 50.0 << 17;
  // No values give 0 and not an error.
  QTest::newRow("none") << QVector<int>{} << 50.0 << 0;
}

void TestRecordSummary::percentiles() {
  QFETCH(QVector<int>, values);
  QFETCH(double, p);
  QFETCH(int, expected);
  // percentile takes a count per value; the map keeps the values in ascending order, and equal
  // values share one entry.
  std::map<int, qint64> counts;
  for (int value : values)
    ++counts[value];
  QCOMPARE(percentile(counts, p), expected);
}

// The reason column is a part of the joined reasons that must appear; when it is empty the
// receiver must have no reasons at all.
void TestRecordSummary::receivers_data() {
  QTest::addColumn<QVector<RecordSample>>("rows");
  QTest::addColumn<ReceiverFacts>("known");
  QTest::addColumn<bool>("fullRate");
  QTest::addColumn<int>("gaps");
  QTest::addColumn<int>("missingInGaps");
  QTest::addColumn<qint64>("longestSilence");
  QTest::addColumn<QString>("reason");

  Arrivals steady;
  QTest::newRow("steady 60") << samples(steady) << facts(steady) << true << 0 << 0 << qint64(17) << "";

  Arrivals ntsc;
  ntsc.rateN = 60000;
  ntsc.rateD = 1001;
  ntsc.receivedFps = 60000.0 / 1001;
  QTest::newRow("60000/1001 at full rate")
      << samples(ntsc) << facts(ntsc) << true << 0 << 0 << qint64(17) << "";
  Arrivals slow = ntsc;
  slow.receivedFps = 59.0;
  // 59.0 is 98.4 % of 59.94, so it falls under the limit. The frames come evenly, hence no gap,
  // but over the 9.85 s from first to last frame the missing 0.94 fps adds up to 9 frames.
  QTest::newRow("60000/1001 received at 59.0")
      << samples(slow) << facts(slow) << false << 0 << 9 << qint64(17) << "mean 59.00 fps is below 99 %";
  // From the record alone the rate is the integer 59, which 59.0 keeps.
  QTest::newRow("59.0 without the exact rate")
      << samples(slow) << ReceiverFacts{"cam", 1} << true << 0 << 0 << qint64(17) << "";

  Arrivals stall = steady;
  stall.stallAtMs = 4000;
  stall.stallMs = 500;
  // Frames fall on a grid of 16.67 ms from 150. The 30 due from 4000 up to but not including 4500
  // are left out, so the silence runs from the frame at 3983 to the one at 4500, which is 517 ms
  // and not 500.
  QTest::newRow("one 500 ms stall") << samples(stall) << facts(stall) << false << 1 << 30 << qint64(517)
                                    << "517 ms without frames";

  Arrivals drops = steady;
  drops.dropEvery = 10;
  // The frames k = 9, 19 up to 589 are left out, 59 single holes of two periods each (33 or 34
  // ms). Nine frames out of ten leave a mean of 54 fps.
  QTest::newRow("every 10th frame not sent")
      << samples(drops) << facts(drops) << false << 59 << 59 << qint64(34) << "mean 54";

  Arrivals late = steady;
  late.lateEvery = 30;
  late.lateMs = 12;
  // 19 frames come 12 ms late, which stretches a step to at most 29 ms and counts as a gap. The
  // next frame is on time, so nothing is missing and the receiver keeps its full rate.
  QTest::newRow("late frames are no missing frames")
      << samples(late) << facts(late) << true << 19 << 0 << qint64(29) << "";

  Arrivals quiet = steady;
  quiet.seconds = 4;
  // The last frame is at 3983 and the test ends at 10000, which gives 6017 ms. Only the end time
  // reveals this silence; the rows simply stop, so it is no gap between frames.
  QTest::newRow("source silent for the last 6 s")
      << samples(quiet) << facts(quiet, 10000) << false << 0 << 0 << qint64(6017)
      << "no frames for the last 6.0 s of the test";
  // The rows are those of the steady case. The loss is known only from the receiver's counters,
  // and it is enough to take away the full rate.
  QTest::newRow("lost before the receiver") << samples(steady) << facts(steady, Unknown, 40, 0) << false << 0
                                            << 0 << qint64(17) << "40 frames lost before it";
  QTest::newRow("dropped inside the receiver") << samples(steady) << facts(steady, Unknown, 0, 12) << false
                                               << 0 << 0 << qint64(17) << "12 frames dropped inside it";
  // Two frames of nearly 600 are let through here, where the 12 of the case above are not.
  QTest::newRow("a few lost frames are tolerated")
      << samples(steady) << facts(steady, Unknown, 1, 1) << true << 0 << 0 << qint64(17) << "";

  Arrivals brief = steady;
  brief.seconds = 1;
  brief.firstFrameMs = 500;
  // The frames cover only the half second from 500 to 1000 ms. At a steady 60 fps they show no
  // fault, yet that is too short a span to grant the full rate.
  QTest::newRow("shorter than the window")
      << samples(brief) << facts(brief) << false << 0 << 0 << qint64(17) << "too few frames";
  // Without a single row the silence is the whole test, from 0 to the end time of 60000.
  QTest::newRow("no frames") << QVector<RecordSample>{} << facts(steady, 60000) << false << 0 << 0
                             << qint64(60000) << "no frames arrived";
  // Why the stream ended comes first in the joined reasons, before the bare fact that no frames
  // arrived.
  ReceiverFacts refused = facts(steady, 60000);
  refused.streamEndMs = 20;
  refused.endReason = "the source refused the connection: all its connection slots are taken";
  QTest::newRow("refused by the source")
      << QVector<RecordSample>{} << refused << false << 0 << 0 << qint64(60000)
      << "the source refused the connection: all its connection slots are taken; no frames arrived";
}

void TestRecordSummary::receivers() {
  QFETCH(QVector<RecordSample>, rows);
  QFETCH(ReceiverFacts, known);
  QFETCH(bool, fullRate);
  QFETCH(int, gaps);
  QFETCH(int, missingInGaps);
  QFETCH(qint64, longestSilence);
  QFETCH(QString, reason);
  ReceiverAccumulator receiver;
  // Rows go in one at a time in order of arrival, as they do while a test is recording; the facts
  // are needed only when the summary is asked for.
  for (const RecordSample& row : rows)
    receiver.add(row);
  const ReceiverSummary s = receiver.summary(known);
  QCOMPARE(s.frames, rows.size());
  QCOMPARE(s.fullRate, fullRate);
  QCOMPARE(s.gaps, gaps);
  QCOMPARE(s.framesMissing, missingInGaps);
  QCOMPARE(s.longestSilenceMs, longestSilence);
  if (reason.isEmpty())
    QVERIFY2(s.reasons.isEmpty(), qPrintable(s.reasons.join("; ")));
  else
    QVERIFY2(s.reasons.join("; ").contains(reason), qPrintable(s.reasons.join("; ")));
}

void TestRecordSummary::oneOfFourShort() {
  Arrivals steady;
  Arrivals stall = steady;
  stall.stallAtMs = 2000;
  stall.stallMs = 1000;
  QVector<RecordSample> rows;
  QVector<ReceiverFacts> known;
  for (int receiver = 1; receiver <= 4; ++receiver) {
    // Interleaved, as the receivers' samples arrive.
    const QVector<RecordSample> own = samples(receiver == 2 ? stall : steady, "cam", receiver);
    // Inserting the i-th row of receiver n at i * n puts it in front of the i-th rows already
    // there: after the second receiver the order is 2, 1, 2, 1, after the third 3, 2, 1, 3, 2, 1.
    // Each receiver's own rows stay in time order. The index is capped at the size because
    // receiver 2 has fewer rows, so the later indices would run past the end of the list.
    for (int i = 0; i < own.size(); ++i)
      rows.insert(qMin(i * receiver, rows.size()), own.at(i));
    ReceiverFacts f = facts(steady);
    f.receiverIndex = receiver;
    known.append(f);
  }
  const QVector<ReceiverSummary> summary = summariseRecord(rows, known);
  QCOMPARE(summary.size(), 4);
  // The summaries must come in receiver order, although receiver 4 has the first row of the
  // record.
  for (int i = 0; i < 4; ++i)
    QCOMPARE(summary.at(i).facts.receiverIndex, i + 1);
  QCOMPARE(summary.at(1).fullRate, false);
  const QString line = verdictLine(summary);
  QVERIFY2(line.startsWith("3 of 4 receivers kept full rate; receiver 2 of cam: "), qPrintable(line));
  // A receiver that kept its rate is counted in the verdict line but not named.
  QVERIFY(!line.contains("receiver 1 of"));
}

// With the receiver's own count the verdict is the frame rule's, the reasons
// name the cause, and what the source left out is said apart.
void TestRecordSummary::judgedOnFrames_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<int>("tolerance");
  QTest::addColumn<bool>("fullRate");
  QTest::addColumn<QString>("explained");
  QTest::addColumn<QString>("source");
  QTest::newRow("three lost") << "send 300 lose 3 send 300" << 0 << false
                              << "3 frames lost before the receiver; it gives no evidence of why"
                              << "";
  // The same loss as above with a tolerance of 3, so exactly as many lost frames as allowed still
  // pass.
  QTest::newRow("three lost, three allowed") << "send 300 lose 3 send 300" << 3 << true << ""
                                             << "";
  // 297 of 299 frames were sent, and 59.94 * 297 / 299 is 59.5. The receiver took all that was
  // sent, so it keeps its verdict and the shortfall is reported as the source's.
  QTest::newRow("the source skips") << "send 99 skip 1 send 99 skip 1 send 99" << 0 << true << ""
                                    << "the source sent 59.5 of 59.94 fps";
}

void TestRecordSummary::judgedOnFrames() {
  QFETCH(QString, script);
  QFETCH(int, tolerance);
  Stream stream;
  stream.run(script);
  Arrivals a;
  a.rateN = 60000;
  a.rateD = 1001;
  a.receivedFps = 59.94;
  ReceiverFacts f = facts(a, stream.lastArrivalMs() + 10);
  f.counted = stream.counted(10);
  f.tolerance = tolerance;
  // The rows are an unbroken 59.94 fps in each case and show none of the script's losses, so a
  // short verdict can come only from the receiver's own count in f.counted.
  const ReceiverSummary s = summariseRecord(samples(a), {f}).first();
  QTEST(s.fullRate, "fullRate");
  QTEST(explainedReasons(s).join("; "), "explained");
  QTEST(sourceLines({s}).join("; "), "source");

  TestFacts test;
  test.tolerance = tolerance;
  TestFacts back;
  QVector<ReceiverFacts> receivers;
  // The tolerance has to survive in the summary file, both for the test and for each receiver, or
  // a summary made again from the file could give another verdict.
  QVERIFY(readSummaryFacts(summaryJson("tavo.csv", test, {s}), back, receivers));
  QCOMPARE(back.tolerance, qint64(tolerance));
  QCOMPARE(receivers.first().tolerance, qint64(tolerance));
}

namespace {

// A test of 10 s that starts at 100 s on the monotonic clock; its one
// receiver's loop starts 50 ms later and receives 25 frames a second from
// 100 ms (on its clock) until framesUntilMs.
struct Run {
  qint64 startMs = 100000;
  qint64 loopStartMs = 100050;
  int framesUntilMs = 10000;
};

// The frames lie at 100, 140, 180 ms and so on. The 60 s made by samples() are longer than any
// framesUntilMs used here, so the filter alone decides where they stop. With framesUntilMs at -1
// no row is left.
QVector<RecordSample> rowsOf(const Run& run) {
  Arrivals a;
  a.rateN = 25;
  a.rateD = 1;
  a.receivedFps = 25;
  a.firstFrameMs = 100;
  a.seconds = 60;
  QVector<RecordSample> rows;
  for (const RecordSample& s : samples(a))
    if (s.time <= run.framesUntilMs)
      rows.append(s);
  return rows;
}

} // namespace

void TestRecordSummary::endOfTest_data() {
  // How it ended (at ms since the test's start), where the receiver's loop
  // ended by itself (ms on its clock, -1: it ran until told), its frames.
  QTest::addColumn<int>("end");
  QTest::addColumn<int>("endAt");
  QTest::addColumn<int>("loopEnd");
  QTest::addColumn<int>("framesUntil");
  QTest::addColumn<QString>("verdict");
  QTest::addColumn<QString>("reason");
  QTest::addColumn<QString>("ended");
  // The enum travels through the table as an int, and endOfTest turns it back into a TestEnd.
  const int timer = int(TestEnd::Timer), stopped = int(TestEnd::Stopped), closed = int(TestEnd::Closed),
            interrupted = int(TestEnd::Interrupted), gone = int(TestEnd::SourcesGone);
  // The receiver's clock is 50 ms behind the test's, so the end at 10030 is 9980 on its clock,
  // exactly the time of its last frame.
  QTest::newRow("timer, frames throughout") << timer << 10030 << -1 << 10000 << "full-rate"
                                            << ""
                                            << "ran its whole length of 10 s";
  QTest::newRow("timer, source gone at 4 s")
      << timer << 10030 << 4100 << 4000 << "short"
      << "no frames for the last 6.0 s of the test (the connection to the source was lost at 4.1 s)"
      << "ran its whole length of 10 s";
  QTest::newRow("timer, source silent from 4 s") << timer << 10030 << -1 << 4000 << "short"
                                                 << "no frames for the last 6.0 s of the test"
                                                 << "ran its whole length of 10 s";
  // The test ended at 4.2 s, yet the silence is 6.0 s: when the streams end by themselves the
  // receiver is still judged over the planned 10 s.
  QTest::newRow("every receiver gone at 4 s")
      << gone << 4200 << 4100 << 4000 << "short"
      << "no frames for the last 6.0 s of the test (the connection to the source was lost at 4.1 s)"
      << "ended at 4.2 s of 10 s: every receiver's stream had ended";
  // Judged over the time it ran: the stop itself is no silence.
  QTest::newRow("STOP at 4 s") << stopped << 4030 << -1 << 4000 << "full-rate"
                               << ""
                               << "stopped by the user at 4.0 s of 10 s";
  // A stop by the user does shorten the span. The end at 8000 is 7950 on the receiver's clock and
  // the last frame is at 3980, which leaves 3970 ms, printed as 4.0 s.
  QTest::newRow("STOP at 8 s, source gone at 4 s")
      << stopped << 8000 << 4100 << 4000 << "short"
      << "no frames for the last 4.0 s of the test (the connection to the source was lost at 4.1 s)"
      << "stopped by the user at 8.0 s of 10 s";
  QTest::newRow("window closed at 4 s") << closed << 4030 << -1 << 4000 << "full-rate"
                                        << ""
                                        << "stopped by the user at 4.0 s of 10 s (the window was closed)";
  QTest::newRow("Ctrl-C at 4 s") << interrupted << 4030 << -1 << 4000 << "full-rate"
                                 << ""
                                 << "stopped by the user at 4.0 s of 10 s (Ctrl-C or SIGTERM)";
  // The filter leaves no rows, so the receiver is known only from the collector; it must still get
  // a summary and a short verdict.
  QTest::newRow("no frames at all") << timer << 10030 << -1 << -1 << "short"
                                    << "no frames arrived"
                                    << "ran its whole length of 10 s";
  // The stop comes 470 ms after the last frame, 10450 against 9980 on the receiver's clock, and
  // still costs no verdict: time beyond the planned length is not held against the receiver, and
  // the text says 10.0 s.
  QTest::newRow("a stop after the planned end is the timer's")
      << stopped << 10500 << -1 << 10000 << "full-rate"
      << ""
      << "stopped by the user at 10.0 s of 10 s";
}

void TestRecordSummary::endOfTest() {
  QFETCH(int, end);
  QFETCH(int, endAt);
  QFETCH(int, loopEnd);
  QFETCH(int, framesUntil);
  QFETCH(QString, verdict);
  QFETCH(QString, reason);
  QFETCH(QString, ended);
  Run run;
  run.framesUntilMs = framesUntil;
  SummaryCollector collector;
  // start names the receivers that take part, and onCounters below repeats the same name and index
  // to say whose counters these are.
  collector.start("command line", 10000, "builtin", "cpu", run.startMs, {{"cam", 0}});
  ReceiverCounters counters;
  counters.loopStartMs = run.loopStartMs;
  counters.rateN = 25;
  counters.rateD = 1;
  counters.lostBefore = counters.droppedInside = 0;
  collector.onCounters(counters, "cam", 0);
  // A loop that ended by itself reports before the collector hears of the end, and its reason has
  // to show up in the summary.
  if (loopEnd >= 0) { // the loop's last counters, before the test ends
    counters.loopEndMs = loopEnd;
    counters.endedByItself = true;
    counters.endReason = "the connection to the source was lost";
    collector.onCounters(counters, "cam", 0);
  }
  collector.end(TestEnd(end), run.startMs + endAt);
  if (loopEnd < 0) { // told to stop: the loop ends a moment later
    // This last report comes after collector.end and names a loop end later than the end of the
    // test. The collector must accept it without stretching the span being judged.
    counters.loopEndMs = endAt + 300;
    collector.onCounters(counters, "cam", 0);
  }

  // The rows and the collector's facts meet only here, in the same way as when a record is read
  // back from its file.
  const QVector<ReceiverSummary> summary = summariseRecord(rowsOf(run), collector.receivers());
  QCOMPARE(summary.size(), 1);
  const QJsonObject json = summaryJson("tavo.csv", collector.test(), summary);
  const QJsonObject receiver = json.value("receivers").toArray().first().toObject();
  QCOMPARE(receiver.value("verdict").toString(), verdict);
  const QString reasons = summary.first().reasons.join("; ");
  if (reason.isEmpty())
    QVERIFY2(reasons.isEmpty(), qPrintable(reasons));
  else
    QVERIFY2(reasons.contains(reason), qPrintable(reasons));
  QCOMPARE(json.value("endReason").toString(), testEndName(TestEnd(end)));
  QCOMPARE(json.value("ended").toString(), ended);
  QCOMPARE(json.value("plannedLengthMs").toInt(), 10000);
  QCOMPARE(testEndLine(collector.test()), ended);
}

void TestRecordSummary::soFar() {
  // While the test runs the span judged ends now: a receiver fallen silent is
  // short at once, one whose window is not full yet is not, nor one that has
  // not had its first frame within its first seconds.
  Run run;
  run.framesUntilMs = 3000;
  SummaryCollector collector;
  collector.start("SINGLE", 60000, "builtin", "cpu", run.startMs, {{"cam", 0}, {"cam", 1}});
  ReceiverCounters counters;
  counters.loopStartMs = run.loopStartMs;
  counters.rateN = 25;
  counters.rateD = 1;
  collector.onCounters(counters, "cam", 0);
  collector.onCounters(counters, "cam", 1);
  // Gives the reasons against the first receiver at atMs after the test's start, with frames up to
  // until on the receiver's clock. collector.end is never called, so receiversAt has to supply the
  // moment up to which it is judged.
  auto standing = [&](qint64 atMs, int until) {
    run.framesUntilMs = until;
    return reasonsSoFar(summariseRecord(rowsOf(run), collector.receiversAt(run.startMs + atMs)).first());
  };
  QCOMPARE(standing(600, 600), QStringList()); // the window is not full yet
  QCOMPARE(standing(2900, 2900), QStringList());
  // The last frame is at 2980 and 4000 is 3950 on the receiver's clock, so the silence is 970 ms;
  // the text checked stops after the first digit.
  QVERIFY(standing(4000, 3000).join("").contains("no frames for the last 9"));
  // Both receivers given to start are summarised although there are no rows. At 2 s a missing
  // first frame is not yet held against them, at 6 s it is.
  const QVector<ReceiverSummary> none = summariseRecord({}, collector.receiversAt(run.startMs + 2000));
  QCOMPARE(none.size(), 2);
  QCOMPARE(reasonsSoFar(none.first()), QStringList());
  QCOMPARE(reasonsSoFar(summariseRecord({}, collector.receiversAt(run.startMs + 6000)).first()),
           QStringList{"no frames arrived"});
}

void TestRecordSummary::factsRoundTrip() {
  Arrivals a;
  a.rateN = 30000;
  a.rateD = 1001;
  // The last argument leaves droppedInside Unknown. It must be written as null and come back as
  // Unknown, never as 0, which would claim that nothing was dropped.
  ReceiverFacts f = facts(a, 61000, 3, Unknown);
  f.sourceName = "Studio, \"A\"";
  f.framesReceived = 1800;
  f.codec = videoCodecName(2); // tavo_ndi_video_codec_speedhq
  f.streamEndMs = 40000;
  f.endReason = "the connection to the source was lost";
  // The receiver's own count travels whole, segments and link samples too.
  f.counted.counting = FrameCounting::SenderNumbers;
  f.counted.untilMs = 60000;
  f.counted.capturedAfterStop = 1;
  RateSegment segment;
  segment.rateN = 30000;
  segment.rateD = 1001;
  segment.firstMs = 12;
  segment.lastMs = 59990;
  segment.frames = 1790;
  segment.due = 1800;
  segment.lost = 6;
  segment.droppedInside = 1;
  segment.longestGapMs = 140;
  f.counted.segments = {segment, segment};
  LinkSample sample;
  sample.atMs = 1000;
  sample.framesRead = 30;
  sample.socketQueuedBytes = 65536;
  sample.outOfOrder = 2;
  f.counted.link = {sample, sample};
  // Makes the two link samples differ, so that a swapped order or a repeated first sample would
  // show.
  f.counted.link.last().atMs = 60003;
  TestFacts test;
  test.start = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0));
  test.plannedLengthMs = 60000;
  test.actualLengthMs = 40100;
  test.end = TestEnd::SourcesGone;
  test.mode = "command line";
  test.runtime = "builtin 0.1.0";
  test.host = "studio-pc";
  const QJsonObject json = summaryJson("tavo.csv", test, summariseRecord(samples(a, f.sourceName), {f}));
  QCOMPARE(json.value("schema").toInt(), SummarySchemaVersion);
  const QJsonObject receiver = json.value("receivers").toArray().first().toObject();
  QVERIFY(receiver.value("droppedInside").isNull());
  QCOMPARE(receiver.value("nominalRate").toString(), QString("30000/1001"));
  QCOMPARE(receiver.value("codec").toString(), QString("SpeedHQ"));

  TestFacts test2;
  QVector<ReceiverFacts> back;
  // Goes through the text form and not just the object, so that quotes in names and the printing
  // of numbers are covered as well.
  QVERIFY(readSummaryFacts(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object(), test2, back));
  QCOMPARE(test2.start, test.start);
  QCOMPARE(test2.plannedLengthMs, test.plannedLengthMs);
  QCOMPARE(test2.actualLengthMs, test.actualLengthMs);
  QCOMPARE(test2.end, test.end);
  QCOMPARE(test2.mode, test.mode);
  QCOMPARE(test2.host, test.host);
  QCOMPARE(back.size(), 1);
  QCOMPARE(back.first().sourceName, f.sourceName);
  QCOMPARE(back.first().rateN, 30000);
  QCOMPARE(back.first().rateD, 1001);
  QCOMPARE(back.first().framesReceived, qint64(1800));
  QCOMPARE(back.first().lostBefore, qint64(3));
  QCOMPARE(back.first().droppedInside, Unknown);
  QCOMPARE(back.first().endTimeMs, qint64(61000));
  QCOMPARE(back.first().codec, QString("SpeedHQ"));
  QCOMPARE(back.first().streamEndMs, qint64(40000));
  QCOMPARE(back.first().endReason, f.endReason);
  // Comparing the JSON of both counts covers the segments and link samples in one step.
  QCOMPARE(countedFramesJson(back.first().counted), countedFramesJson(f.counted));
  // Each segment had 1800 frames due, of which 1790 arrived, 6 were lost and 1 was dropped inside.
  // The 3 that remain were never sent, and there are two such segments.
  QCOMPARE(back.first().counted.notSent(), qint64(2 * 3));
  // busyUs was not set above, so its unknown value of -1 has to survive the trip too.
  QCOMPARE(back.first().counted.link.last().busyUs, qint64(-1));

  // A receiver that kept no count (a monitor's) says null, not a count of 0.
  f.counted = CountedFrames{};
  f.counted.kept = false;
  const QJsonObject uncounted = summaryJson("tavo.csv", test, summariseRecord(samples(a, f.sourceName), {f}));
  QVERIFY(uncounted.value("receivers").toArray().first().toObject().value("counted").isNull());
  QVERIFY(readSummaryFacts(uncounted, test2, back));
  QVERIFY(!back.first().counted.kept);

  // A newer schema is refused with a reason.
  QJsonObject newer = json;
  newer["schema"] = SummarySchemaVersion + 1;
  QString error;
  QVERIFY(!readSummaryFacts(newer, test2, back, &error));
  QVERIFY2(error.contains("newer"), qPrintable(error));
}

void TestRecordSummary::factsOutOfRange_data() {
  QTest::addColumn<QByteArray>("receiver"); // the second receiver entry's fields
  QTest::addColumn<QString>("error");       // empty: read
  QTest::newRow("null is unknown") << QByteArray(R"("receiver": 2, "lostBefore": null)") << QString();
  // The largest count tried that must be read; 1e308 below parses as a valid JSON number but has
  // to be refused.
  QTest::newRow("a count as large as a test can hold")
      << QByteArray(R"("receiver": 2, "lostBefore": 1000000000000)") << QString();
  QTest::newRow("1e308 frames lost")
      << QByteArray(R"("receiver": 2, "lostBefore": 1e308)")
      << R"(receiver entry 2: "lostBefore" 1e+308 is outside what a test can produce)";
  // An int64 ends near 9.22e18. In C++ the conversion of a larger double has no defined result, so
  // the range must be checked before the value is converted.
  QTest::newRow("beyond int64")
      << QByteArray(R"("receiver": 2, "lostBefore": 9.3e18)")
      << R"(receiver entry 2: "lostBefore" 9.3e+18 is outside what a test can produce)";
  QTest::newRow("negative") << QByteArray(R"("receiver": 2, "droppedInside": -5)")
                            << R"(receiver entry 2: "droppedInside" -5 is outside what a test can produce)";
  QTest::newRow("fractional")
      << QByteArray(R"("receiver": 2, "framesReceived": 1.5)")
      << R"(receiver entry 2: "framesReceived" 1.5 is outside what a test can produce)";
  QTest::newRow("text")
      << QByteArray(R"("receiver": 2, "endTimeMs": "soon")")
      << R"(receiver entry 2: "endTimeMs" (not a number) is outside what a test can produce)";
  // The 2 in the message is the entry's place in the list, counted from 1, and not its receiver
  // number, which is the very value at fault here.
  QTest::newRow("receiver 0") << QByteArray(R"("receiver": 0)")
                              << R"(receiver entry 2: "receiver" 0 is outside what a test can produce)";
  // A whole number that fits an int64 but not the int of a receiver index, whose limit is
  // 2147483647.
  QTest::newRow("receiver beyond int")
      << QByteArray(R"("receiver": 3e9)")
      << R"(receiver entry 2: "receiver" 3000000000 is outside what a test can produce)";
  QTest::newRow("rate of 0 frames")
      << QByteArray(R"("receiver": 2, "nominalRate": "0/1")")
      << R"(receiver entry 2: "nominalRate" is not a rate N/D of two positive whole numbers)";
  QTest::newRow("rate beyond int")
      << QByteArray(R"("receiver": 2, "nominalRate": "60/99999999999")")
      << R"(receiver entry 2: "nominalRate" is not a rate N/D of two positive whole numbers)";
  // The receiver's own count is checked the same way.
  QTest::newRow("counted: 1e308 frames due")
      << QByteArray(
             R"("receiver": 2, "counted": {"segments": [{"rate": "25/1", "frames": 10, "due": 1e308}]})")
      << R"(receiver entry 2: "due" 1e+308 is outside what a test can produce)";
  QTest::newRow("counted: a segment without a rate")
      << QByteArray(R"("receiver": 2, "counted": {"segments": [{"frames": 10}]})")
      << R"(receiver entry 2: a segment's "rate" is not a rate N/D of two positive whole numbers)";
  // The link samples are stored as one list per field, so the second busyUs belongs to the sample
  // at 2000 ms. One bad value in a list refuses the whole summary.
  QTest::newRow("counted: a link sample beyond int64")
      << QByteArray(R"("receiver": 2, "counted": {"link": {"atMs": [1000, 2000], "busyUs": [5, 9.3e18]}})")
      << R"(receiver entry 2: "link busyUs" 9.3e+18 is outside what a test can produce)";
}

void TestRecordSummary::factsOutOfRange() {
  QFETCH(QByteArray, receiver);
  QFETCH(QString, error);
  // The first entry is always good, so the tests show that a later entry is checked as well and
  // that the message points to it.
  const QByteArray text =
      R"({"schema": 1, "lengthMs": 60000, "receivers": [{"receiver": 1, "lostBefore": 3}, {)" + receiver +
      "}]}";
  const QJsonDocument document = QJsonDocument::fromJson(text);
  // Catches a slip in a table row: text that is not valid JSON would otherwise fail later with a
  // misleading message.
  QVERIFY(document.isObject());
  TestFacts test;
  QVector<ReceiverFacts> facts;
  QString why;
  QCOMPARE(readSummaryFacts(document.object(), test, facts, &why), error.isEmpty());
  // On success the error text stays empty, so this comparison holds for the rows that are read as
  // well.
  QCOMPARE(why, error);
  if (error.isEmpty()) {
    QCOMPARE(facts.size(), 2);
    QCOMPARE(facts.at(0).lostBefore, qint64(3));
    QCOMPARE(facts.at(1).receiverIndex, 2);
  }
}

void TestRecordSummary::schemaOneFacts() {
  // Schema 1 named the planned length lengthMs and knew nothing of the end.
  const QJsonObject json = QJsonDocument::fromJson(R"({"schema": 1, "lengthMs": 60000, "mode": "SINGLE",
      "receivers": [{"source": "cam", "receiver": 1, "nominalRate": "25/1", "endTimeMs": 60100}]})")
                               .object();
  TestFacts test;
  QVector<ReceiverFacts> receivers;
  QVERIFY(readSummaryFacts(json, test, receivers));
  QCOMPARE(test.plannedLengthMs, qint64(60000));
  // What an older file does not hold comes back as Unknown and is not filled in from the planned
  // length.
  QCOMPARE(test.actualLengthMs, Unknown);
  QCOMPARE(test.end, TestEnd::Unknown);
  // With an unknown end there is nothing to say, so the line is empty and not a guess.
  QCOMPARE(testEndLine(test), QString());
  QCOMPARE(receivers.size(), 1);
  QCOMPARE(receivers.first().endTimeMs, qint64(60100));
  QCOMPARE(receivers.first().streamEndMs, Unknown);
}

void TestRecordSummary::recorderLeavesRecordAndSummary() {
  // The recorder's summary, computed from the rows as they passed, is the
  // one the record gives when read back with the facts of that summary.
  QTemporaryDir home;
  // Set before the recorder opens its file, so that paths built on the home or config directory
  // lead into the temporary folder and the user's own records stay untouched.
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  Arrivals a;
  a.rateN = 30000;
  a.rateD = 1001;
  a.receivedFps = 29.5;
  a.lateEvery = 7;
  a.lateMs = 9;
  TestRecorder recorder;
  QVERIFY2(recorder.open(QDateTime::currentDateTime()), qPrintable(recorder.error()));
  QVector<RecordSample> rows = samples(a, "Studio, \"A\"", 1);
  // The file keeps fewer digits than these values have, so the two summaries compared below can
  // agree only if the recorder's figures do not depend on the digits that are lost.
  for (RecordSample& row : rows)
    row.fps += 1e-9; // more digits than a record holds
  QSignalSpy standings(&recorder, &TestRecorder::standings);
  QSignalSpy finished(&recorder, &TestRecorder::finished);
  ReceiverFacts f = facts(a, 10050, 2, 0);
  f.sourceName = "Studio, \"A\"";
  recorder.add(rows.mid(0, 100), {f});
  // The second batch carries no facts. Between them the two batches give one standings signal.
  recorder.add(rows.mid(100), {});
  QCOMPARE(standings.size(), 1);
  recorder.finish(TestFacts{}, {f});
  // No event loop runs in this program, so the finished signal must have been emitted before
  // finish returned.
  QCOMPARE(finished.size(), 1);
  const TestOutcome outcome = finished.first().first().value<TestOutcome>();
  QVERIFY2(outcome.written(), qPrintable(outcome.error));
  QCOMPARE(outcome.summaryPath, summaryPathFor(outcome.recordPath));

  const RecordReadResult record = readRecordFile(outcome.recordPath);
  QVERIFY2(record.ok(), qPrintable(record.error));
  QCOMPARE(record.samples.size(), rows.size());
  QFile file(outcome.summaryPath);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
  TestFacts test;
  QVector<ReceiverFacts> known;
  QVERIFY(readSummaryFacts(written, test, known));
  // Rebuilds the summary from nothing but the two files: the rows of the record, and the facts and
  // record name of the summary. Comparing whole documents makes a difference in any field fail the
  // test.
  QCOMPARE(QJsonDocument(
               summaryJson(written.value("record").toString(), test, summariseRecord(record.samples, known))),
           QJsonDocument(written));
  // Guards against both summaries being equal merely because both are empty.
  QCOMPARE(written.value("receivers").toArray().first().toObject().value("frames").toInt(), rows.size());
  // Nothing else was left in the folder.
  QCOMPARE(QDir(recordFolder()).entryList(QDir::Files).size(), 2);
}

// Runs the tests without creating an application object, so nothing tested here may depend on one
// or on an event loop.
QTEST_APPLESS_MAIN(TestRecordSummary)
#include "tst_recordsummary.moc"
