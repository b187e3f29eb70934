/*
 * Tests the spinning QProgressIndicator: its defaults, the bar sizes derived from the widget's
 * side, and when it paints and turns. Rendering onto white without the widget's background makes
 * "nothing painted" the same as "all white". The timing tests wait for the angle to leave 0
 * instead of assuming how many ticks have passed.
 */
#include "widgets/qprogressindicator.h"

#include <QtTest>

namespace {

QImage render(QProgressIndicator& w) {
  QImage img(w.size(), QImage::Format_ARGB32);
  img.fill(Qt::white);
  // DrawChildren alone leaves out the window background, which would otherwise cover the white
  // that allWhite() relies on.
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

bool allWhite(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) != QColor(Qt::white))
        return false;
  return true;
}

} // namespace

class TestProgressIndicator : public QObject {
  Q_OBJECT

private slots:
  void defaults();
  void bars_data();
  void bars();
  void paintsOnlyWhenAsked();
  void stopFreezesAngle();
  void delayChangeKeepsRunning();
};

void TestProgressIndicator::defaults() {
  QProgressIndicator w;
  QCOMPARE(w.animationDelay(), 40);
  QVERIFY(!w.isDisplayedWhenStopped());
  QCOMPARE(w.color(), QColor(Qt::black));
  QVERIFY(!w.isAnimated());
  QCOMPARE(w.sizeHint(), QSize(20, 20));
  QCOMPARE(w.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  QCOMPARE(w.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
  QCOMPARE(w.focusPolicy(), Qt::NoFocus);
}

void TestProgressIndicator::bars_data() {
  QTest::addColumn<int>("side");
  QTest::addColumn<int>("outer");
  QTest::addColumn<int>("inner");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("radius");
  QTest::newRow("20 px: 0.35 wide") << 20 << 9 << 3 << 6 << 2 << 1;
  // 32 and 33 px lie on either side of the width switch. Both bars are 10 px long, but 10 * 0.35 =
  // 3.5 gives 3 and 10 * 0.23 = 2.3 gives 2, as fractions are cut off.
  QTest::newRow("32 px: still 0.35") << 32 << 15 << 5 << 10 << 3 << 1;
  QTest::newRow("33 px: 0.23") << 33 << 16 << 6 << 10 << 2 << 1;
  QTest::newRow("50 px") << 50 << 24 << 9 << 15 << 3 << 1;
  QTest::newRow("120 px: 0.23 wide") << 120 << 59 << 22 << 37 << 8 << 4;
}

void TestProgressIndicator::bars() {
  QFETCH(int, side);
  const QProgressIndicator::BarGeometry g = QProgressIndicator::barGeometry(side);
  QTEST(g.outer, "outer");
  QTEST(g.inner, "inner");
  QTEST(g.height, "height");
  QTEST(g.width, "width");
  QTEST(g.radius, "radius");
}

void TestProgressIndicator::paintsOnlyWhenAsked() {
  QProgressIndicator w;
  w.setFixedSize(120, 120);
  w.setColor(QColor(21, 207, 187));
  QVERIFY(allWhite(render(w)));

  w.setDisplayedWhenStopped(true);
  const QImage img = render(w);
  // At angle 0 the opaque bar points up, the faintest one sits just left of it.
  const QColor top = img.pixelColor(60, 60 - 59 + 18);
  QCOMPARE(top, QColor(21, 207, 187));
  const QColor bottom = img.pixelColor(60, 60 + 59 - 18);
  QVERIFY(bottom != QColor(Qt::white) && bottom != top); // half transparent
}

void TestProgressIndicator::stopFreezesAngle() {
  QProgressIndicator w;
  w.setFixedSize(50, 50);
  w.startAnimation();
  QVERIFY(w.isAnimated());
  QVERIFY(!allWhite(render(w)));
  QTRY_VERIFY_WITH_TIMEOUT(w.currentAngle() != 0, 30000);
  w.stopAnimation();
  QVERIFY(!w.isAnimated());
  const int frozen = w.currentAngle();
  // The wheel turns in steps of 30 degrees, one for each of 12 positions, so it must stop on a
  // multiple.
  QCOMPARE(frozen % 30, 0);
  // A stopped wheel paints nothing until it is told to stay displayed.
  QVERIFY(allWhite(render(w)));
  w.setDisplayedWhenStopped(true);
  const QImage first = render(w);
  QVERIFY(!allWhite(first));
  // Five periods of the default 40 ms delay, long enough for a timer left running to change the
  // angle.
  QTest::qWait(200);
  QCOMPARE(w.currentAngle(), frozen);
  QCOMPARE(render(w), first);
}

void TestProgressIndicator::delayChangeKeepsRunning() {
  QProgressIndicator w;
  w.setAnimationDelay(10);
  QVERIFY(!w.isAnimated()); // a stopped wheel stays stopped
  w.startAnimation();
  w.setAnimationDelay(20);
  QCOMPARE(w.animationDelay(), 20);
  QVERIFY(w.isAnimated());
  // isAnimated() alone would not show that the timer still fires after the delay was changed.
  QTRY_VERIFY_WITH_TIMEOUT(w.currentAngle() != 0, 30000);
}

QTEST_MAIN(TestProgressIndicator)
#include "tst_progressindicator.moc"
