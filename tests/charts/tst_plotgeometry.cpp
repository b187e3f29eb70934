// The chart's arithmetic: axis growth, geometry, grid steps, hover time,
// smoothing buckets, the natural cubic spline and the marks of late frames.
#include "charts/cubicspline.h"
#include "charts/dropmarks.h"
#include "charts/plotgeometry.h"
#include "charts/seriesdigest.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Checks the chart's free functions, CubicSpline and the geometry struct against worked numbers,
// without creating a widget. Qt Test runs each private slot as a test; a slot whose name ends in
// _data first fills a table, and its partner then runs once per row, fetching columns by name and
// type. No state is kept in the class, so the tests can run in any order. Most expected pixels
// come from a 1200 x 300 chart showing 60 seconds, and several tests take them from PlotGeometry
// itself, so a change to the geometry also moves what they expect.
class PlotGeometryTest : public QObject {
  Q_OBJECT

private slots:
  void growthRule_data();
  void growthRule();
  void geometry_data();
  void geometry();
  void tickSteps_data();
  void tickSteps();
  void hoverTime_data();
  void hoverTime();
  void smoothingBuckets_data();
  void smoothingBuckets();
  void splineReproducesAStraightLine();
  void splineIsNaturalAndPassesThroughItsKnots();
  void splineRefusesKnotsOutOfOrder();
  void nearestPoint_data();
  void nearestPoint();
  void dropMarks_data();
  void dropMarks();
  void dropMarkAboveTheAxis();
};

// A value above the top rounds up to a multiple of the power of ten at its own leading digit: 61
// has unit 10 and gives 70, 100.5 has unit 100 and gives 200, 0.45 has unit 0.1 and gives 0.5. The
// unit comes from the value, not from the old top.
void PlotGeometryTest::growthRule_data() {
  QTest::addColumn<double>("maxY");
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("expected");
  const double inf = std::numeric_limits<double>::infinity();
  QTest::newRow("61 -> 70") << 60.0 << 61.0 << 70.0;
  QTest::newRow("99.5 -> 100") << 60.0 << 99.5 << 100.0;
  QTest::newRow("100.5 -> 200") << 60.0 << 100.5 << 200.0;
  QTest::newRow("0.45 -> 0.5") << 0.0 << 0.45 << 0.5;
  QTest::newRow("1000 stays a multiple of its unit") << 60.0 << 1000.0 << 1000.0;
  // From here on the top must come back unchanged: the axis never shrinks, and a negative, NaN or
  // infinite sample must not disturb it.
  QTest::newRow("equal to the top") << 60.0 << 60.0 << 60.0;
  QTest::newRow("below the top") << 90.0 << 59.94 << 90.0;
  QTest::newRow("negative") << 60.0 << -5.0 << 60.0;
  QTest::newRow("negative above a negative top") << -10.0 << -5.0 << -10.0;
  QTest::newRow("not a number") << 60.0 << std::nan("") << 60.0;
  QTest::newRow("infinite") << 60.0 << inf << 60.0;
}

void PlotGeometryTest::growthRule() {
  QFETCH(double, maxY);
  QFETCH(double, value);
  QFETCH(double, expected);
  QCOMPARE(grownAxisTop(maxY, value), expected);
}

// The left margin is 10 pixels plus 9 for each digit of the top's whole part, so 99 gives 10 + 2 *
// 9 = 28 and 100 gives 37. Zero and negative tops count as no digits and keep the bare 10.
void PlotGeometryTest::geometry_data() {
  QTest::addColumn<double>("maxY");
  QTest::addColumn<int>("left");
  QTest::addColumn<int>("digits");
  QTest::newRow("60") << 60.0 << 28 << 2;
  QTest::newRow("99") << 99.0 << 28 << 2;
  QTest::newRow("100") << 100.0 << 37 << 3;
  QTest::newRow("10") << 10.0 << 28 << 2;
  QTest::newRow("9") << 9.0 << 19 << 1;
  QTest::newRow("0") << 0.0 << 10 << 0;
  QTest::newRow("negative") << -5.0 << 10 << 0;
}

void PlotGeometryTest::geometry() {
  QFETCH(double, maxY);
  QFETCH(int, left);
  QFETCH(int, digits);
  const PlotGeometry g = plotGeometry(1200, 300, 60, maxY);
  QCOMPARE(g.digits, digits);
  QCOMPARE(g.left, left);
  // The right edge stays at 1200 - 21 = 1179 whatever the label width; a wider left margin only
  // narrows the plot.
  QCOMPARE(g.width, 1200 - 21 - left);
  QCOMPARE(g.height, 235);
  QCOMPARE(g.right(), 1179);
  QCOMPARE(g.bottom(), 275);
  QCOMPARE(g.x(0), double(left));
  QCOMPARE(g.x(60000), double(g.right()));
  QCOMPARE(g.x(30000), left + g.width / 2.0);
  // Pixel y grows downwards, so value 0 lies at the bottom, 275, and the top value 235 pixels
  // higher, at 40.
  QCOMPARE(g.y(0), 275.0);
  if (maxY > 0)
    QCOMPARE(g.y(maxY), 40.0);
  else
    QCOMPARE(g.y(123), 275.0); // no height to divide: every value sits on the axis
}

// The step is the top divided by the gaps between ticks, one fewer than the ticks, cut to a whole
// number: 70 / 6 = 11.67 gives 11. With one tick or none there is no gap to divide by, and the
// whole top is the step. A top below the gap count gives 0, so a caller that loops by this step
// has to allow for that.
void PlotGeometryTest::tickSteps_data() {
  QTest::addColumn<double>("top");
  QTest::addColumn<double>("ticks");
  QTest::addColumn<int>("step");
  QTest::newRow("60 s, 7 ticks") << 60.0 << 7.0 << 10;
  QTest::newRow("300 s") << 300.0 << 7.0 << 50;
  QTest::newRow("100, 6 ticks") << 100.0 << 6.0 << 20;
  QTest::newRow("10, 3 ticks") << 10.0 << 3.0 << 5;
  QTest::newRow("grown 70, 7 ticks") << 70.0 << 7.0 << 11;
  QTest::newRow("0.5 truncates to 0") << 0.5 << 7.0 << 0;
  QTest::newRow("one tick") << 60.0 << 1.0 << 60;
  QTest::newRow("no ticks") << 60.0 << 0.0 << 60;
}

void PlotGeometryTest::tickSteps() {
  QFETCH(double, top);
  QFETCH(double, ticks);
  QFETCH(int, step);
  QCOMPARE(tickStep(top, ticks), step);
}

void PlotGeometryTest::hoverTime_data() {
  QTest::addColumn<int>("mouseX");
  QTest::addColumn<int>("widgetWidth");
  QTest::addColumn<int>("expected");
  // L = 28; the divisor is W - 10 - L = 1162.
  QTest::newRow("at the plot's left edge") << 28 << 1200 << 0;
  QTest::newRow("at the divisor's end") << 1190 << 1200 << 60000;
  QTest::newRow("middle") << 609 << 1200 << 30000;
  // Left of the plot the time goes negative instead of being clamped: (10 - 28) * 60000 / 1162 =
  // -929.4, cut to -929.
  QTest::newRow("left of the plot") << 10 << 1200 << -929;
  // Here the divisor is 38 - 10 - 28 = 0, so a fixed result takes the place of the division.
  QTest::newRow("no room for a plot") << 30 << 38 << -10000;
}

void PlotGeometryTest::hoverTime() {
  QFETCH(int, mouseX);
  QFETCH(int, widgetWidth);
  QFETCH(int, expected);
  QCOMPARE(hoverTimeAt(mouseX, widgetWidth, 60, 60), expected);
}

void PlotGeometryTest::smoothingBuckets_data() {
  QTest::addColumn<QVector<QPointF>>("points");
  QTest::addColumn<QVector<QPointF>>("knots");
  // 1200 x 300, 60 s, maxY 60: L = 28, 1151 pixels for 60 s, PH = 235.
  const PlotGeometry g = plotGeometry(1200, 300, 60, 60);
  // Knots sit on whole pixel columns, so the expected x is truncated in the same way: 200 ms falls
  // at 31.8 and becomes 31.
  const auto col = [&](double t) { return double(int(g.x(t))); };
  QTest::newRow("one group") << QVector<QPointF>{{0, 10}, {50, 20}, {100, 30}} // columns 28, 28, 29
                             << QVector<QPointF>{{col(0), g.y(20)}};
  QTest::newRow("three groups") << QVector<QPointF>{{0, 10}, {1000, 20}, {2000, 30}}
                                << QVector<QPointF>{
                                       {col(0), g.y(10)}, {col(1000), g.y(20)}, {col(2000), g.y(30)}};
  // The key is the first point's column; a point joins while its column stays in the key's group.
  QTest::newRow("key from the first point")
      << QVector<QPointF>{{200, 10}, {300, 30}, {400, 50}} // columns 31, 33, 35
      << QVector<QPointF>{{col(200), g.y(20)}, {col(400), g.y(50)}};
}

void PlotGeometryTest::smoothingBuckets() {
  QFETCH(QVector<QPointF>, points);
  QFETCH(QVector<QPointF>, knots);
  // Must match the geometry used for the rows, since their knots are already in its pixels.
  const PlotGeometry g = plotGeometry(1200, 300, 60, 60);
  const QVector<QPointF> got = smoothingKnots(points, g, 60);
  QCOMPARE(got.size(), knots.size());
  for (int i = 0; i < got.size(); ++i) {
    QCOMPARE(got[i].x(), knots[i].x());
    // The mean is compared with a tolerance because averaging pixel heights and converting an
    // averaged value can round differently.
    QVERIFY2(std::abs(got[i].y() - knots[i].y()) < 1e-9, qPrintable(QString::number(got[i].y())));
  }
}

void PlotGeometryTest::splineReproducesAStraightLine() {
  const QVector<double> xs{30, 35, 42, 60, 61, 90};
  QVector<double> ys;
  for (double x : xs)
    ys.append(200 - 1.5 * x);
  const CubicSpline spline(xs, ys);
  QVERIFY(spline.isValid());
  // The range runs past the knots at 30 and 90 on both sides, so the straight continuation is
  // checked along with the unevenly spaced inner pieces.
  for (double x = 0; x <= 120; x += 0.25)
    QVERIFY2(std::abs(spline(x) - (200 - 1.5 * x)) < 1e-9, qPrintable(QString::number(x)));
}

void PlotGeometryTest::splineIsNaturalAndPassesThroughItsKnots() {
  const QVector<double> xs{28, 33, 38, 45, 50, 70};
  const QVector<double> ys{100, 140, 90, 95, 180, 120};
  const CubicSpline spline(xs, ys);
  for (int i = 0; i < xs.size(); ++i)
    QVERIFY(std::abs(spline(xs[i]) - ys[i]) < 1e-9);
  QVERIFY(std::abs(spline.secondDerivative(xs.first())) < 1e-9);
  QVERIFY(std::abs(spline.secondDerivative(xs.last())) < 1e-9);
  QVERIFY(std::abs(spline.secondDerivative(40)) > 1e-3); // curved between the ends
  // Continuous first derivative at an inner knot.
  const double h = 1e-6;
  const double left = (spline(38) - spline(38 - h)) / h;
  const double right = (spline(38 + h) - spline(38)) / h;
  // The two one-sided slopes differ by roughly h times the second derivative even on a smooth
  // curve, so the tolerance is far wider than h yet still catches a kink.
  QVERIFY(std::abs(left - right) < 1e-3);
  // Beyond the ends it goes on straight.
  QVERIFY(std::abs(spline.secondDerivative(100)) < 1e-12);
  QVERIFY(std::abs(spline.secondDerivative(0)) < 1e-12);
}

// Knots must strictly increase in x: the repeated 30 makes an interval of zero width, which the
// spline's slopes would divide by. A refused spline can still be called and yields 0.
void PlotGeometryTest::splineRefusesKnotsOutOfOrder() {
  const CubicSpline spline({30, 30, 40}, {1, 2, 3});
  QVERIFY(!spline.isValid());
  QCOMPARE(spline(35), 0.0);
}

void PlotGeometryTest::nearestPoint_data() {
  QTest::addColumn<double>("time");
  QTest::addColumn<int>("index");
  QTest::newRow("before the first") << -50.0 << 0;
  QTest::newRow("on one") << 2000.0 << 2;
  QTest::newRow("nearer the later") << 2600.0 << 3;
  QTest::newRow("half way: the earlier") << 2500.0 << 2;
  QTest::newRow("after the last") << 9000.0 << 3;
}

void PlotGeometryTest::nearestPoint() {
  QFETCH(double, time);
  const QVector<QPointF> points{{0, 1}, {1000, 1}, {2000, 1}, {3000, 1}};
  // The leading :: is needed because the test slot of the same name hides the free function inside
  // this class.
  QTEST(::nearestPoint(points, time), "index");
  // An empty series has no index to return, so callers must check for -1 before using the result.
  QCOMPARE(::nearestPoint({}, time), -1);
}

// At 30 fps a period is 33.33 ms. A frame is late only beyond 1.5 periods, so 50 ms passes and 51
// ms is marked; a standstill needs about 5 periods, 166.67 ms, which 166 misses and 200 exceeds.
void PlotGeometryTest::dropMarks_data() {
  QTest::addColumn<double>("lengthMs"); // one frame of this length in a 30 fps stream
  QTest::addColumn<bool>("marked");     // on the frame-length chart
  QTest::addColumn<bool>("standstill"); // also on the rate chart, as a span
  QTest::newRow("40 ms: on time") << 40.0 << false << false;
  QTest::newRow("50 ms: 1.5 periods, on time") << 50.0 << false << false;
  QTest::newRow("51 ms: late") << 51.0 << true << false;
  QTest::newRow("67 ms") << 67.0 << true << false;
  QTest::newRow("100 ms") << 100.0 << true << false;
  QTest::newRow("166 ms: not quite 5 periods") << 166.0 << true << false;
  QTest::newRow("200 ms: a standstill") << 200.0 << true << true;
  QTest::newRow("1000 ms: a standstill") << 1000.0 << true << true;
}

void PlotGeometryTest::dropMarks() {
  QFETCH(double, lengthMs);
  QFETCH(bool, marked);
  QFETCH(bool, standstill);
  // Frames 33.33 ms apart for 10 s, then the long one, then 10 s more; each
  // point of the frame-length chart is the frame's length, each of the rate
  // chart the frame's (steady) rate.
  const double period = 1000.0 / 30;
  QVector<QPointF> lengths, rates;
  double t = 0;
  for (int k = 0; k < 600; ++k) {
    // The first frame has length 0, so the series starts at time 0; frame 300 alone takes the
    // row's length.
    const double length = k == 300 ? lengthMs : (k == 0 ? 0 : period);
    t += length;
    lengths.append({t, length});
    rates.append({t, 30});
  }
  const double longEnd = lengths[300].x();
  // With the top at 1000, even the longest row fits on the axis, so no marker here counts as above
  // it.
  const PlotGeometry g = plotGeometry(1200, 300, 60, 1000);

  QVector<DropMark> marks;
  appendDropMarks(marks, lengths, 0, period, DropMarkSource::FrameLengths);
  QCOMPARE(marks.size(), marked ? 1 : 0);
  if (marked) {
    QCOMPARE(marks[0].lengthMs, lengthMs);
    QCOMPARE(marks[0].endMs, longEnd);
    QCOMPARE(marks[0].startMs, longEnd - lengthMs);
    QCOMPARE(marks[0].standstill, standstill);
    // At its true length, where its frame ended; a span only for a standstill.
    const DropMarkShape shape = dropMarkShape(marks[0], g, DropMarkSource::FrameLengths);
    QVERIFY(shape.hasMarker && !shape.above);
    QCOMPARE(shape.marker, QPoint(int(g.x(longEnd)), int(g.y(lengthMs))));
    QCOMPARE(shape.span.isEmpty(), !standstill);
  }
  // Taking the points one at a time, as they arrive, gives the same.
  QVector<DropMark> oneByOne;
  QVector<QPointF> arrived;
  for (const QPointF& p : lengths) {
    arrived.append(p);
    // The index names the first point not yet examined; passing an earlier one again could mark
    // the same frame twice.
    appendDropMarks(oneByOne, arrived, arrived.size() - 1, period, DropMarkSource::FrameLengths);
  }
  QCOMPARE(oneByOne.size(), marks.size());

  // The rate chart marks the standstill only, by the time between its points.
  QVector<DropMark> spans;
  // The rates stay at 30 throughout, so only the gap between neighbouring times can reveal the
  // long frame.
  appendDropMarks(spans, rates, 0, period, DropMarkSource::Arrivals);
  QCOMPARE(spans.size(), standstill ? 1 : 0);
  if (standstill) {
    const DropMarkShape shape = dropMarkShape(spans[0], g, DropMarkSource::Arrivals);
    QVERIFY(!shape.hasMarker);
    QCOMPARE(shape.span.left(), int(g.x(longEnd - lengthMs)));
    // The span is at least 2 pixels wide, so a short standstill stays visible. The - 1 is there
    // because QRect::right() is the last column inside the rectangle, not the one after it;
    // bottom() below works the same way.
    QCOMPARE(shape.span.right(), std::max(int(g.x(longEnd)), shape.span.left() + 2) - 1);
    QCOMPARE(shape.span.top(), PlotGeometry::top);
    QCOMPARE(shape.span.bottom(), g.bottom() - 1);
  }
  // Without a known rate, nothing is marked.
  QVector<DropMark> none;
  // A period of 0 means the rate is unknown; multiplied into a threshold it would make every frame
  // with a positive length late.
  appendDropMarks(none, lengths, 0, 0, DropMarkSource::FrameLengths);
  QVERIFY(none.isEmpty());
}

// On an axis ending at 100, a 500 ms frame would land at 275 - 5 * 235 = -900, outside the widget.
// The marker is held at the plot's top edge instead, and the above flag records that its height is
// not the true length.
void PlotGeometryTest::dropMarkAboveTheAxis() {
  const PlotGeometry g = plotGeometry(1200, 300, 60, 100);
  const DropMarkShape shape = dropMarkShape({1000, 1500, 500, true}, g, DropMarkSource::FrameLengths);
  QVERIFY(shape.above);
  QCOMPARE(shape.marker, QPoint(int(g.x(1500)), PlotGeometry::top));
}

// The guiless main sets up only a QCoreApplication, so no display is needed. The moc output is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(PlotGeometryTest)
#include "tst_plotgeometry.moc"
