// The CPU/GPU load chart: what it keeps, where it draws, how it ends.
#include "charts/cpugputrack.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

class CpuGpuTrackTest : public QObject {
  Q_OBJECT

private slots:
  void keepsTheLast60();
  void curveGeometry_data();
  void curveGeometry();
  void gpuAbove100IsDrawnAboveTheTopLine();
  void labelsStayApart_data();
  void labelsStayApart();
  void stopSamplerReportsFinished();
};

void CpuGpuTrackTest::keepsTheLast60() {
  CpuGpuTrack chart;
  // The 61 pairs run from (0, 100) to (60, 160). Keeping 60 drops the first, so CPU starts at 1
  // and GPU at 101.
  for (int i = 0; i < 61; ++i)
    chart.gpuCpuLoad(i, 100 + i);
  QCOMPARE(chart.cpuSamples().size(), 60);
  QCOMPARE(chart.gpuSamples().size(), 60);
  QCOMPARE(chart.cpuSamples().first(), 1);
  QCOMPARE(chart.cpuSamples().last(), 60);
  QCOMPARE(chart.gpuSamples().first(), 101);
}

void CpuGpuTrackTest::curveGeometry_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("w");
  QTest::addColumn<int>("h");
  QTest::addColumn<int>("segments");
  QTest::addColumn<int>("oldestX"); // the oldest sample's x, where the curve ends
  QTest::newRow("none") << 0 << 400 << 200 << 0 << -1;
  QTest::newRow("one sample: no curve") << 1 << 400 << 200 << 0 << -1;
  // The curve area is w - 40 = 360 pixels wide, 6 per sample. With two samples the older lies at
  // 59 * 6 + 30 = 384, one step left of the newest at 390.
  QTest::newRow("two samples: one segment") << 2 << 400 << 200 << 1 << (59 * 360 / 60 + 30);
  QTest::newRow("60 samples") << 60 << 400 << 200 << 59 << (360 / 60 + 30);
  // Integer division cuts 293 / 60 to 4, so the oldest of 60 samples lies at 34.
  QTest::newRow("60 samples, odd width") << 60 << 333 << 150 << 59 << (293 / 60 + 30);
}

void CpuGpuTrackTest::curveGeometry() {
  QFETCH(int, count);
  QFETCH(int, w);
  QFETCH(int, h);
  QList<int> loads;
  // Multiplying by 37 modulo 101 spreads the loads over 0 to 100 in a fixed, uneven order.
  for (int i = 0; i < count; ++i)
    loads << (i * 37) % 101;
  const QVector<QLine> segments = CpuGpuTrack::curveSegments(loads, w, h);
  QTEST(int(segments.size()), "segments");
  if (segments.isEmpty())
    return;
  // Newest first, at the right edge; each y from its sample.
  QCOMPARE(segments.first().x1(), w - 10);
  QTEST(segments.last().x2(), "oldestX");
  for (int m = 0; m < segments.size(); ++m) {
    // Segment m joins sample k to the older k - 1. The last one, m = size - 2, has k = 1 and ends
    // at sample 0.
    const int k = loads.size() - 1 - m;
    QCOMPARE(segments[m].y1(), h - loads[k] * (h - 45) / 100 - 15);
    QCOMPARE(segments[m].y2(), h - loads[k - 1] * (h - 45) / 100 - 15);
    if (m > 0)
      QCOMPARE(segments[m].x1(), segments[m - 1].x2());
  }
}

void CpuGpuTrackTest::gpuAbove100IsDrawnAboveTheTopLine() {
  CpuGpuTrack chart;
  chart.resize(300, 60);
  // Grabbed before any sample arrives, as the baseline for the pixel compared below.
  const QImage empty = chart.grab().toImage();
  chart.gpuCpuLoad(0, 180);
  // One sample draws no curve, so the same load is given twice.
  chart.gpuCpuLoad(0, 180);
  // y = 60 - 180 * (60 - 45) / 100 - 15 = 18, above the top grid line at 30.
  const QVector<QLine> segments = CpuGpuTrack::curveSegments(chart.gpuSamples(), 300, 60);
  QCOMPARE(segments.size(), 1);
  QCOMPARE(segments[0].y1(), 18);
  const QImage drawn = chart.grab().toImage();
  const int x = (segments[0].x1() + segments[0].x2()) / 2;
  // The CPU load of 0 lies at row 45, so a change in row 18 comes from the GPU curve.
  QVERIFY(drawn.pixel(x, 18) != empty.pixel(x, 18));
  QCOMPARE(qBlue(drawn.pixel(x, 18)) > qRed(drawn.pixel(x, 18)), true);
}

void CpuGpuTrackTest::labelsStayApart_data() {
  QTest::addColumn<int>("spacing");
  QTest::addColumn<int>("every");
  // Labels 13 pixels high.
  QTest::newRow("room for all") << 30 << 1;
  // A 13-pixel label needs 15 pixels. At a spacing of 14 every second label gets 28; at 5 every
  // third gets exactly 15.
  QTest::newRow("just room") << 15 << 1;
  QTest::newRow("every second") << 14 << 2;
  QTest::newRow("every third") << 5 << 3;
  // No multiple of 0 reaches 15, so this row expects a fixed large step.
  QTest::newRow("no height") << 0 << 1000;
}

void CpuGpuTrackTest::labelsStayApart() {
  QFETCH(int, spacing);
  QTEST(CpuGpuTrack::labelEvery(spacing, 13), "every");
}

void CpuGpuTrackTest::stopSamplerReportsFinished() {
  CpuGpuTrack chart;
  QSignalSpy finished(&chart, &CpuGpuTrack::finished);
  chart.stopSampler();
  // wait() counts signals that arrive while it runs, so `finished` must come through the event
  // loop and not from inside stopSampler().
  QVERIFY(finished.wait(60000));
  QCOMPARE(finished.count(), 1);
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(CpuGpuTrackTest)
#include "cpugputrack_test.moc"
