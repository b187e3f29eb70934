// The summary of a record: percentiles, gaps, silences and the verdict, on
// small records whose samples come from the receivers' own arithmetic.
#include "ndi/framemeasure.h"
#include "ndi/recordsummary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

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
  void factsRoundTrip();
  void factsOutOfRange_data();
  void factsOutOfRange();
  void summaryBesideRecord();
};

namespace {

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
  QList<int> window{0};
  int prev = 0;
  const double period = 1000.0 / a.receivedFps;
  for (int k = 0;; ++k) {
    double t = a.firstFrameMs + k * period;
    if (a.dropEvery > 0 && k % a.dropEvery == a.dropEvery - 1)
      continue;
    if (a.stallAtMs >= 0 && t >= a.stallAtMs && t < a.stallAtMs + a.stallMs)
      continue;
    if (t > a.seconds * 1000)
      break;
    if (a.lateEvery > 0 && k % a.lateEvery == a.lateEvery - 1)
      t += a.lateMs;
    const int ms = static_cast<int>(t);
    const FrameMeasure m = measureFrame(window, prev, ms, a.rateN, a.rateD);
    out.append({name, 1920, 1080, m.defaultFPS, ms, receiver, m.fps, m.ping});
  }
  return out;
}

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
  for (int i = 100; i >= 1; --i)
    hundred.append(i);
  QTest::newRow("p50 of 1..100") << hundred << 50.0 << 50;
  QTest::newRow("p95 of 1..100") << hundred << 95.0 << 95;
  QTest::newRow("p99 of 1..100") << hundred << 99.0 << 99;
  QTest::newRow("p100 of 1..100") << hundred << 100.0 << 100;
  QTest::newRow("one value") << QVector<int>{17} << 99.0 << 17;
  QTest::newRow("nearest rank rounds up") << QVector<int>{16, 17, 33} << 50.0 << 17;
  QTest::newRow("none") << QVector<int>{} << 50.0 << 0;
}

void TestRecordSummary::percentiles() {
  QFETCH(QVector<int>, values);
  QFETCH(double, p);
  QFETCH(int, expected);
  QCOMPARE(percentile(values, p), expected);
}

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
  QTest::newRow("60000/1001 received at 59.0")
      << samples(slow) << facts(slow) << false << 0 << 9 << qint64(17) << "mean 59.00 fps is below 99 %";
  // From the record alone the rate is the integer 59, which 59.0 keeps.
  QTest::newRow("59.0 without the exact rate")
      << samples(slow) << ReceiverFacts{"cam", 1} << true << 0 << 0 << qint64(17) << "";

  Arrivals stall = steady;
  stall.stallAtMs = 4000;
  stall.stallMs = 500;
  QTest::newRow("one 500 ms stall") << samples(stall) << facts(stall) << false << 1 << 30 << qint64(517)
                                    << "517 ms without a frame";

  Arrivals drops = steady;
  drops.dropEvery = 10;
  QTest::newRow("every 10th frame not sent")
      << samples(drops) << facts(drops) << false << 59 << 59 << qint64(34) << "mean 54";

  Arrivals late = steady;
  late.lateEvery = 30;
  late.lateMs = 12;
  QTest::newRow("late frames are no missing frames")
      << samples(late) << facts(late) << true << 19 << 0 << qint64(29) << "";

  Arrivals quiet = steady;
  quiet.seconds = 4;
  QTest::newRow("source silent for the last 6 s") << samples(quiet) << facts(quiet, 10000) << false << 0 << 0
                                                  << qint64(6017) << "6017 ms without a frame";
  QTest::newRow("lost before the receiver") << samples(steady) << facts(steady, Unknown, 40, 0) << false << 0
                                            << 0 << qint64(17) << "40 frames missing";
  QTest::newRow("a few lost frames are tolerated")
      << samples(steady) << facts(steady, Unknown, 1, 1) << true << 0 << 0 << qint64(17) << "";

  Arrivals brief = steady;
  brief.seconds = 1;
  brief.firstFrameMs = 500;
  QTest::newRow("shorter than the window")
      << samples(brief) << facts(brief) << false << 0 << 0 << qint64(17) << "too few frames";
  QTest::newRow("no frames") << QVector<RecordSample>{} << facts(steady, 60000) << false << 0 << 0
                             << qint64(60000) << "no frames received";
  ReceiverFacts refused = facts(steady, 60000);
  refused.endReason = "the source refused the connection: all its connection slots are taken";
  QTest::newRow("refused by the source")
      << QVector<RecordSample>{} << refused << false << 0 << 0 << qint64(60000)
      << "the source refused the connection: all its connection slots are taken; no frames received";
}

void TestRecordSummary::receivers() {
  QFETCH(QVector<RecordSample>, rows);
  QFETCH(ReceiverFacts, known);
  QFETCH(bool, fullRate);
  QFETCH(int, gaps);
  QFETCH(int, missingInGaps);
  QFETCH(qint64, longestSilence);
  QFETCH(QString, reason);
  const ReceiverSummary s = summariseReceiver(rows, known);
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
    for (int i = 0; i < own.size(); ++i)
      rows.insert(qMin(i * receiver, rows.size()), own.at(i));
    ReceiverFacts f = facts(steady);
    f.receiverIndex = receiver;
    known.append(f);
  }
  const QVector<ReceiverSummary> summary = summariseRecord(rows, known);
  QCOMPARE(summary.size(), 4);
  for (int i = 0; i < 4; ++i)
    QCOMPARE(summary.at(i).facts.receiverIndex, i + 1);
  QCOMPARE(summary.at(1).fullRate, false);
  const QString line = verdictLine(summary);
  QVERIFY2(line.startsWith("3 of 4 receivers kept full rate; receiver 2 of cam: "), qPrintable(line));
  QVERIFY(!line.contains("receiver 1 of"));
}

void TestRecordSummary::factsRoundTrip() {
  Arrivals a;
  a.rateN = 30000;
  a.rateD = 1001;
  ReceiverFacts f = facts(a, 61000, 3, Unknown);
  f.sourceName = "Studio, \"A\"";
  f.framesReceived = 1800;
  f.codec = videoCodecName(2); // tavo_ndi_video_codec_speedhq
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
  f.counted.link.last().atMs = 60003;
  TestFacts test;
  test.start = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0));
  test.lengthMs = 60000;
  test.mode = "command line";
  test.runtime = "builtin 0.1.0";
  test.host = "studio-pc";
  const QJsonObject json = summaryJson("tavo.csv", test, {summariseReceiver(samples(a, f.sourceName), f)});
  QCOMPARE(json.value("schema").toInt(), SummarySchemaVersion);
  const QJsonObject receiver = json.value("receivers").toArray().first().toObject();
  QVERIFY(receiver.value("droppedInside").isNull());
  QCOMPARE(receiver.value("nominalRate").toString(), QString("30000/1001"));
  QCOMPARE(receiver.value("codec").toString(), QString("SpeedHQ"));

  TestFacts test2;
  QVector<ReceiverFacts> back;
  QVERIFY(readSummaryFacts(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object(), test2, back));
  QCOMPARE(test2.start, test.start);
  QCOMPARE(test2.lengthMs, test.lengthMs);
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
  QCOMPARE(back.first().endReason, f.endReason);
  QCOMPARE(countedFramesJson(back.first().counted), countedFramesJson(f.counted));
  QCOMPARE(back.first().counted.notSent(), qint64(2 * 3));
  QCOMPARE(back.first().counted.link.last().busyUs, qint64(-1));
}

void TestRecordSummary::factsOutOfRange_data() {
  QTest::addColumn<QByteArray>("receiver"); // the second receiver entry's fields
  QTest::addColumn<QString>("error");       // empty: read
  QTest::newRow("null is unknown") << QByteArray(R"("receiver": 2, "lostBefore": null)") << QString();
  QTest::newRow("a count as large as a test can hold")
      << QByteArray(R"("receiver": 2, "lostBefore": 1000000000000)") << QString();
  QTest::newRow("1e308 frames lost")
      << QByteArray(R"("receiver": 2, "lostBefore": 1e308)")
      << R"(receiver entry 2: "lostBefore" 1e+308 is outside what a test can produce)";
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
  QTest::newRow("receiver 0") << QByteArray(R"("receiver": 0)")
                              << R"(receiver entry 2: "receiver" 0 is outside what a test can produce)";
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
  QTest::newRow("counted: a link sample beyond int64")
      << QByteArray(R"("receiver": 2, "counted": {"link": {"atMs": [1000, 2000], "busyUs": [5, 9.3e18]}})")
      << R"(receiver entry 2: "link busyUs" 9.3e+18 is outside what a test can produce)";
}

void TestRecordSummary::factsOutOfRange() {
  QFETCH(QByteArray, receiver);
  QFETCH(QString, error);
  const QByteArray text =
      R"({"schema": 1, "lengthMs": 60000, "receivers": [{"receiver": 1, "lostBefore": 3}, {)" + receiver +
      "}]}";
  const QJsonDocument document = QJsonDocument::fromJson(text);
  QVERIFY(document.isObject());
  TestFacts test;
  QVector<ReceiverFacts> facts;
  QString why;
  QCOMPARE(readSummaryFacts(document.object(), test, facts, &why), error.isEmpty());
  QCOMPARE(why, error);
  if (error.isEmpty()) {
    QCOMPARE(facts.size(), 2);
    QCOMPARE(facts.at(0).lostBefore, qint64(3));
    QCOMPARE(facts.at(1).receiverIndex, 2);
  }
}

void TestRecordSummary::summaryBesideRecord() {
  QTemporaryDir dir;
  const QString path = dir.filePath("tavo_2026_12_18_100000.csv");
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(
      "NDI Source Name, Frame Width, Frame Height, Default FPS, Time(ms), Receiver Index, Received FPS, "
      "Received Frame Length\ncam,1920,1080,60,100,1,2,0\n");
  file.close();
  QString error;
  QVERIFY2(writeSummaryBeside(path, TestFacts{}, {}, &error), qPrintable(error));
  QFile summary(dir.filePath("tavo_2026_12_18_100000.json"));
  QVERIFY(summary.open(QIODevice::ReadOnly));
  const QJsonObject json = QJsonDocument::fromJson(summary.readAll()).object();
  QCOMPARE(json.value("record").toString(), QString("tavo_2026_12_18_100000.csv"));
  QCOMPARE(json.value("receivers").toArray().size(), 1);

  // A record that cannot be read leaves no summary.
  QVERIFY(!writeSummaryBeside(dir.filePath("missing.csv"), TestFacts{}, {}, &error));
  QVERIFY(!QFile::exists(dir.filePath("missing.json")));
}

QTEST_APPLESS_MAIN(TestRecordSummary)
#include "tst_recordsummary.moc"
