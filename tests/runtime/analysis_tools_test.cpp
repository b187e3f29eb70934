// tavo-analysis's command line and per-second meter, and tavo-benchmark's
// stream search and lines: pure functions fed tables.
#include "analysisoptions.h"
#include "receivemeter.h"
#include "streamsearch.h"

#include <QtTest>

using namespace tavo;

// Tests the parts behind both tools without starting a process or reading a clock: times, byte
// counts and pass or fail answers are passed in as literals, so results can be compared exactly.
// Three of the five tests run from tables. The meter test feeds one object in time order, because
// its state carries over from one close() to the next; the search test plays the machine and
// answers each stream count the search proposes. Printed lines and failure reasons are compared
// word for word, so a change of wording breaks tests here.
class AnalysisToolsTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test calls a slot named with _data before the slot of the same name, which then runs once
  // per row. The pairing is by name alone, so both must be renamed together.
  void options_data();
  void options();
  void meter();
  void lines();
  void search_data();
  void search();
  void stepRule_data();
  void stepRule();
};

void AnalysisToolsTest::options_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("source");
  QTest::addColumn<int>("seconds");
  QTest::newRow("vendor form") << QStringList{"/source:HOST (CAM)", "/time:70"} << true << "HOST (CAM)" << 70;
  QTest::newRow("default time") << QStringList{"/source:X"} << true << "X" << 60;
  QTest::newRow("quotes and &") << QStringList{"/source:H (Q \"&\" Cam)", "/time:1"} << true
                                << "H (Q \"&\" Cam)" << 1;
  // In the rows that must be refused, the last two columns are only fillers: options() returns
  // before it compares source and seconds.
  QTest::newRow("no source") << QStringList{"/time:70"} << false << "" << 0;
  QTest::newRow("empty source") << QStringList{"/source:"} << false << "" << 0;
  QTest::newRow("time 0") << QStringList{"/source:X", "/time:0"} << false << "" << 0;
  // Digits followed by a letter must be refused as a whole; reading 7s as 7 would fail this row.
  QTest::newRow("time not a number") << QStringList{"/source:X", "/time:7s"} << false << "" << 0;
  QTest::newRow("time negative") << QStringList{"/source:X", "/time:-5"} << false << "" << 0;
  QTest::newRow("unknown") << QStringList{"/source:X", "--verbose"} << false << "" << 0;
}

void AnalysisToolsTest::options() {
  QFETCH(QStringList, args);
  std::vector<std::string> argv;
  for (const QString& arg : args)
    argv.push_back(arg.toStdString());
  const analysis::ParsedAnalysisOptions parsed = analysis::parseAnalysisOptions(argv);
  QTEST(parsed.ok, "ok");
  if (!parsed.ok) {
    QVERIFY(!parsed.error.empty());
    return;
  }
  QTEST(QString::fromStdString(parsed.options.source), "source");
  QTEST(parsed.options.seconds, "seconds");
}

void AnalysisToolsTest::meter() {
  analysis::ReceiveMeter meter;
  const int64_t ms = 1000000;
  meter.start(0);
  // Frames at 0, 20, 40, then a 100 ms gap, then 150: four intervals.
  for (int64_t at : {0, 20, 40, 140, 150})
    meter.frame(at * ms, 1000000);
  // The five frames make the intervals 20, 20, 100 and 10 ms, so the average is 150 / 4 = 37.5.
  // Five frames of 1000000 bytes within one second give 5.0, so a megabyte here is 1000000 bytes.
  analysis::SecondReport report = meter.close(1000 * ms);
  QCOMPARE(report.intervals, 4);
  QCOMPARE(report.minMs, 10.0);
  QCOMPARE(report.maxMs, 100.0);
  QCOMPARE(report.avgMs, 37.5);
  QCOMPARE(report.megabytesPerSecond, 5.0);
  // A second without frames: no intervals, no data.
  report = meter.close(2000 * ms);
  QCOMPARE(report.intervals, 0);
  QCOMPARE(report.megabytesPerSecond, 0.0);
  // The gap across the silent second counts in the second that ends it.
  meter.frame(2500 * ms, 0);
  // The last frame before this one came at 150 ms, so the interval is 2500 - 150 = 2350 ms.
  // close() must therefore keep the time of the last frame when it resets the figures of the
  // second.
  report = meter.close(3000 * ms);
  QCOMPARE(report.intervals, 1);
  QCOMPARE(report.maxMs, 2350.0);
}

void AnalysisToolsTest::lines() {
  const std::string stamp = analysis::timeStamp(9, 5, 3, 7);
  QCOMPARE(QString::fromStdString(stamp), QString("09:05:03.007:"));
  QCOMPARE(QString::fromStdString(analysis::dataRateLine(stamp, 12.5)),
           QString("09:05:03.007: Video data rate (MBps) Avg=12.50"));
  analysis::SecondReport report;
  report.minMs = 10.1;
  report.maxMs = 20.2;
  report.avgMs = 15;
  QCOMPARE(QString::fromStdString(analysis::receiveLine(stamp, report)),
           QString("09:05:03.007: Video recv (mS) Min=10.10 Max=20.20 Avg=15.00"));
  QCOMPARE(QString::fromStdString(benchmark::coresLine(16)), QString("Preparing : 16 CPU cores detected."));
  QCOMPARE(QString::fromStdString(benchmark::resultsLine(38)),
           QString("**** Results : 38 Streams of 1080p ****"));
  // Step lines must not look like either line the dialog reads.
  const QString step = QString::fromStdString(benchmark::stepLine(1, benchmark::StepFigures(), 16));
  QVERIFY(!step.startsWith("Preparing : ") && !step.contains("Results : "));
}

void AnalysisToolsTest::search_data() {
  QTest::addColumn<int>("max");
  QTest::addColumn<int>("bound");    // what the first step's CPU allows; 0 for nothing learnt
  QTest::addColumn<int>("capacity"); // the most streams the "machine" keeps at full rate
  QTest::addColumn<QList<int>>("tried");
  QTest::newRow("none") << 60 << 0 << 0 << QList<int>{1};
  // The counts 1, 16, 32 and 39 hold and 42 fails, so the search settles on 39 without trying 40
  // or 41. The whole sequence is compared, so a search that finds the same answer by other steps
  // fails too.
  QTest::newRow("thirty-nine") << 60 << 45 << 39 << QList<int>{1, 16, 32, 39, 42};
  QTest::newRow("up to the bound") << 60 << 45 << 100 << QList<int>{1, 16, 32, 39, 42, 44};
  QTest::newRow("bound above max") << 60 << 500 << 100 << QList<int>{1, 16, 32, 46, 53, 57, 59};
  QTest::newRow("seven, nothing learnt") << 64 << 0 << 7 << QList<int>{1, 32, 16, 8, 4, 6, 7};
  QTest::newRow("small machine") << 8 << 0 << 3 << QList<int>{1, 4, 2, 3};
  QTest::newRow("one") << 8 << 0 << 1 << QList<int>{1, 4, 2};
}

void AnalysisToolsTest::search() {
  QFETCH(int, max);
  QFETCH(int, bound);
  QFETCH(int, capacity);
  benchmark::StreamSearch search(max);
  QList<int> tried;
  // The cap of 50 tries turns a search that never finishes into a failed comparison instead of a
  // hanging test.
  while (!search.done() && tried.size() < 50) {
    const int n = search.next();
    tried << n;
    search.report(n, n <= capacity);
    // The bound is given once, after the result of the single stream has been reported, so it can
    // only shape the later steps.
    if (n == 1 && bound > 0)
      search.limit(bound);
  }
  QTEST(tried, "tried");
  // Within two streams of what the machine takes, never above it.
  const int ceiling = std::min({capacity, max, bound > 0 ? bound : max});
  // With a bound of 45 and a capacity of 100 the ceiling is 45, and the expected last try, 44, is
  // close enough. A result above the ceiling is refused, even by one.
  QVERIFY2(search.best() <= ceiling && search.best() >= ceiling - 2,
           qPrintable(QString::number(search.best())));
  QVERIFY(search.ceilingAtMost() >= ceiling);
}

void AnalysisToolsTest::stepRule_data() {
  // Two streams over 5 s at 60 fps: the first always clean, the second as given.
  QTest::addColumn<int>("frames");
  QTest::addColumn<int>("lost"); // -1: the runtime does not count
  QTest::addColumn<double>("longestGapMs");
  QTest::addColumn<int>("samplesAtRate"); // of 300
  QTest::addColumn<QString>("reason");    // empty: full rate
  QTest::newRow("clean") << 300 << 0 << 17.0 << 300 << "";
  // 299 frames in 5 s are 59.8 fps, above the limit of 59.4 (99 % of 60), and 290 of 300 samples
  // are 96.7 %. Slight lateness alone must not fail a step.
  QTest::newRow("late sends, nothing lost") << 299 << 0 << 41.0 << 290 << "";
  QTest::newRow("one frame lost") << 299 << 1 << 33.0 << 300 << "1 frames lost";
  QTest::newRow("short rate") << 294 << 0 << 40.0 << 300 << "58.8 fps is below 99 % of 60 fps";
  // 297 frames give exactly 59.4 fps, which is not below the limit, so the 90 ms gap has to be
  // what fails this row.
  QTest::newRow("a standstill") << 297 << 0 << 90.0 << 300 << "90 ms without a frame";
  QTest::newRow("uneven arrivals") << 300 << 0 << 40.0 << 270 << "only 90.0 % of samples at full rate";
  QTest::newRow("loss not counted") << 300 << -1 << 17.0 << 300 << "the runtime does not count lost frames";
}

void AnalysisToolsTest::stepRule() {
  QFETCH(int, frames);
  QFETCH(int, lost);
  QFETCH(double, longestGapMs);
  QFETCH(int, samplesAtRate);
  QFETCH(QString, reason);
  benchmark::StreamWindow clean;
  clean.frames = clean.samples = clean.samplesAtRate = 300;
  clean.lost = 0;
  clean.longestGapMs = 18;
  benchmark::StreamWindow other;
  other.frames = frames;
  other.lost = lost;
  other.longestGapMs = longestGapMs;
  other.samples = 300;
  other.samplesAtRate = samplesAtRate;
  const benchmark::StepFigures figures = benchmark::judgeStep({clean, other}, 5.0, 60);
  QCOMPARE(figures.fullRate, reason.isEmpty());
  QCOMPARE(QString::fromStdString(figures.reason), reason);
  // The clean stream runs at 300 / 5 = 60 fps, so the lower of the two figures is expected: 294
  // frames give 58.8.
  QCOMPARE(figures.lowestFps, std::min(frames, 300) / 5.0);
  const QString line = QString::fromStdString(benchmark::stepLine(3, figures, 16));
  QVERIFY2(line.endsWith(reason.isEmpty() ? QString(": full rate") : ": short, " + reason), qPrintable(line));
}

QTEST_APPLESS_MAIN(AnalysisToolsTest)
#include "analysis_tools_test.moc"
