// The per-frame arithmetic of a measuring receiver, without a network.
#include "ndi/framemeasure.h"

#include <QtTest>

namespace {

struct Arrival {
  int t;
  int rateN;
  int rateD;
};
using Arrivals = QVector<Arrival>;

// count frames every step ms from first on, at the nominal rate n/d.
Arrivals steady(int first, int step, int count, int n, int d) {
  Arrivals frames;
  for (int i = 0; i < count; ++i)
    frames.append({first + i * step, n, d});
  return frames;
}

} // namespace

Q_DECLARE_METATYPE(Arrivals)

class TestFrameMeasure : public QObject {
  Q_OBJECT

private slots:
  void nominalRate_data();
  void nominalRate();
  void lastSample_data();
  void lastSample();
  void windowFollowsRateChanges();
};

void TestFrameMeasure::nominalRate_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("d");
  QTest::addColumn<double>("expected");
  QTest::newRow("29.97 truncates") << 30000 << 1001 << 29.0;
  QTest::newRow("59.94 truncates") << 60000 << 1001 << 59.0;
  QTest::newRow("25/1") << 25 << 1 << 25.0;
  QTest::newRow("below one") << 1 << 2 << 0.0;
  QTest::newRow("zero denominator") << 30 << 0 << 0.0;
}

void TestFrameMeasure::nominalRate() {
  QFETCH(int, n);
  QFETCH(int, d);
  QFETCH(double, expected);
  QCOMPARE(nominalFps(n, d), expected);
}

void TestFrameMeasure::lastSample_data() {
  QTest::addColumn<Arrivals>("frames");
  QTest::addColumn<double>("fps");
  QTest::addColumn<int>("ping");
  QTest::addColumn<double>("defaultFPS");
  QTest::addColumn<int>("windowSize");

  // Only arrivals count: neither the time to connect nor a frame already
  // waiting when the loop starts bends the first rates.
  QTest::newRow("first frame at 500 ms") << Arrivals{{500, 30000, 1001}} << 0.0 << 0 << 29.0 << 1;
  QTest::newRow("second frame after connecting")
      << Arrivals{{500, 30000, 1001}, {533, 30000, 1001}} << 1000.0 / 33 << 33 << 29.0 << 2;
  QTest::newRow("first frame already waiting")
      << steady(3, 17, 10, 60000, 1001) << 9000.0 / 153 << 17 << 59.0 << 10;
  QTest::newRow("first frame at 0 ms") << steady(0, 40, 3, 25, 1) << 25.0 << 40 << 25.0 << 3;
  QTest::newRow("steady 25/1, window full") << steady(40, 40, 100, 25, 1) << 25.0 << 40 << 25.0 << 25;
  QTest::newRow("25/1 just full") << steady(40, 40, 25, 25, 1) << 25.0 << 40 << 25.0 << 25;
  QTest::newRow("late frame lowers the rate")
      << (steady(40, 40, 50, 25, 1) << Arrival{2080, 25, 1}) << 24.0 << 80 << 25.0 << 25;
  // A window of one entry, or two in one millisecond, has no length.
  QTest::newRow("nominal rate below one") << steady(1000, 1000, 5, 1, 2) << 0.0 << 1000 << 0.0 << 1;
  QTest::newRow("zero denominator") << steady(100, 100, 3, 30, 0) << 0.0 << 100 << 0.0 << 1;
  QTest::newRow("frame in the loop's first millisecond") << Arrivals{{0, 25, 1}} << 0.0 << 0 << 25.0 << 1;
  QTest::newRow("two frames in one millisecond")
      << Arrivals{{100, 1, 1}, {100, 1, 1}} << 0.0 << 0 << 1.0 << 1;
}

void TestFrameMeasure::lastSample() {
  QFETCH(Arrivals, frames);
  QList<int> window;
  int prev = 0;
  FrameMeasure m;
  for (const Arrival& a : frames)
    m = measureFrame(window, prev, a.t, a.rateN, a.rateD);
  QFETCH(double, fps);
  QFETCH(int, ping);
  QFETCH(double, defaultFPS);
  QFETCH(int, windowSize);
  QCOMPARE(m.fps, fps);
  QCOMPARE(m.ping, ping);
  QCOMPARE(m.defaultFPS, defaultFPS);
  QCOMPARE(window.size(), windowSize);
  QCOMPARE(prev, frames.last().t);
}

void TestFrameMeasure::windowFollowsRateChanges() {
  QList<int> window;
  int prev = 0;
  for (const Arrival& a : steady(17, 17, 200, 60000, 1001))
    measureFrame(window, prev, a.t, a.rateN, a.rateD);
  QCOMPARE(window.size(), 59);

  // At most one removal per frame: a falling rate keeps the window's size.
  for (const Arrival& a : steady(prev + 33, 33, 100, 30000, 1001)) {
    measureFrame(window, prev, a.t, a.rateN, a.rateD);
    QCOMPARE(window.size(), 59);
  }

  // A rising rate grows it by one a frame up to the new size.
  int expected = 59;
  for (const Arrival& a : steady(prev + 8, 8, 80, 120, 1)) {
    measureFrame(window, prev, a.t, a.rateN, a.rateD);
    expected = qMin(expected + 1, 120);
    QCOMPARE(window.size(), expected);
  }
}

QTEST_APPLESS_MAIN(TestFrameMeasure)
#include "tst_framemeasure.moc"
