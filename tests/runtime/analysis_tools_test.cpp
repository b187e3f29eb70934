// tavo-analysis's command line and per-second meter, and tavo-benchmark's
// stream search and lines: pure functions fed tables.
#include "analysisoptions.h"
#include "receivemeter.h"
#include "streamsearch.h"

#include <QtTest>

using namespace tavo;

class AnalysisToolsTest : public QObject {
  Q_OBJECT

private slots:
  void options_data();
  void options();
  void meter();
  void lines();
  void search_data();
  void search();
  void fullRate_data();
  void fullRate();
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
  QTest::newRow("no source") << QStringList{"/time:70"} << false << "" << 0;
  QTest::newRow("empty source") << QStringList{"/source:"} << false << "" << 0;
  QTest::newRow("time 0") << QStringList{"/source:X", "/time:0"} << false << "" << 0;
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
  QTest::addColumn<int>("capacity"); // the most streams the "machine" keeps at full rate
  QTest::addColumn<QList<int>>("tried");
  QTest::newRow("none") << 64 << 0 << QList<int>{1};
  QTest::newRow("one") << 64 << 1 << QList<int>{1, 2};
  QTest::newRow("seven") << 64 << 7 << QList<int>{1, 2, 4, 8, 6, 7};
  QTest::newRow("thirty-eight") << 64 << 38 << QList<int>{1, 2, 4, 8, 16, 32, 64, 48, 40, 36, 38, 39};
  QTest::newRow("all of max") << 10 << 100 << QList<int>{1, 2, 4, 8, 10};
  QTest::newRow("max not a power of two") << 10 << 9 << QList<int>{1, 2, 4, 8, 10, 9};
}

void AnalysisToolsTest::search() {
  QFETCH(int, max);
  QFETCH(int, capacity);
  benchmark::StreamSearch search(max);
  QList<int> tried;
  while (!search.done() && tried.size() < 50) {
    const int n = search.next();
    tried << n;
    search.report(n, n <= capacity);
  }
  QTEST(tried, "tried");
  QCOMPARE(search.best(), std::min(capacity, max));
}

void AnalysisToolsTest::fullRate_data() {
  QTest::addColumn<double>("lowestFps");
  QTest::addColumn<double>("lostShare");
  QTest::addColumn<bool>("full");
  QTest::newRow("clean") << 60.0 << 0.0 << true;
  QTest::newRow("a burst at the window's edge") << 57.0 << 0.0 << true;
  QTest::newRow("frames lost") << 59.0 << 0.02 << false;
  QTest::newRow("far too slow") << 40.0 << 0.0 << false;
}

void AnalysisToolsTest::fullRate() {
  benchmark::StepFigures figures;
  QFETCH(double, lowestFps);
  QFETCH(double, lostShare);
  figures.lowestFps = lowestFps;
  figures.worstLostShare = lostShare;
  QTEST(benchmark::atFullRate(figures, 60), "full");
}

QTEST_APPLESS_MAIN(AnalysisToolsTest)
#include "analysis_tools_test.moc"
