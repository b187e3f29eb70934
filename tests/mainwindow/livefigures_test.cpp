// The figures over the receiver charts: the weakest receiver now, by its
// latest sample, and a receiver that stands still.
#include "mainwindow/livefigures.h"

#include <QtTest>

class LiveFiguresTest : public QObject {
  Q_OBJECT

private slots:
  void weakestReceiver_data();
  void weakestReceiver();
};

void LiveFiguresTest::weakestReceiver_data() {
  QTest::addColumn<qint64>("now");
  QTest::addColumn<int>("lowestOf");
  QTest::addColumn<double>("lowest");
  QTest::addColumn<int>("longestOf");
  QTest::addColumn<double>("longest");
  // Receivers 0 .. 2 report at 10 000 ms: 59.9 fps / 17 ms, 57.2 / 33, 59.9 / 16;
  // receiver 3 last reported at 9 000 ms: 60 fps / 16 ms.
  // At 10 000 ms receiver 3 has been silent for a rate window exactly: no standstill yet.
  QTest::newRow("all current: the lowest rate, the longest frame") << qint64(10000) << 1 << 57.2 << 1 << 33.0;
  QTest::newRow("no frame for longer than a rate window: standing still")
      << qint64(10001) << 3 << 0.0 << 3 << 1001.0;
  QTest::newRow("all standing still: the longest silence") << qint64(12000) << 0 << 0.0 << 3 << 3000.0;
}

void LiveFiguresTest::weakestReceiver() {
  QFETCH(qint64, now);
  LiveFigures figures;
  QCOMPARE(figures.lowestRate(now).receiver, -1);
  figures.take(3, 60, 16, 9000);
  figures.take(0, 59.9, 17, 10000);
  figures.take(1, 57.2, 33, 10000);
  figures.take(2, 59.9, 16, 10000);
  const LiveFigures::Figure lowest = figures.lowestRate(now);
  const LiveFigures::Figure longest = figures.longestFrame(now);
  QTEST(lowest.receiver, "lowestOf");
  QTEST(lowest.value, "lowest");
  QTEST(longest.receiver, "longestOf");
  QTEST(longest.value, "longest");
  figures.clear(); // a new test
  QCOMPARE(figures.longestFrame(now).receiver, -1);
}

QTEST_APPLESS_MAIN(LiveFiguresTest)
#include "livefigures_test.moc"
