/*
 * Tests QRoundProgressBar in two ways: range, value and text formatting through its accessors and
 * static helpers, and the picture by sampling pixels of a 160 px bar. programLook() gives the
 * parts known colours, so a sample tells the sector, the ring and the hole apart. Sample points
 * are given as angles clockwise from 12 o'clock, the direction in which the sector grows.
 */
#include "widgets/qroundprogressbar.h"

#include <QtMath>
#include <QtTest>

namespace {

const QColor accent(21, 207, 187);

// The main window's look: dark discs, teal sector and label.
void programLook(QRoundProgressBar& bar) {
  QPalette pal;
  // All three groups get the same colours, so the picture does not depend on whether the widget is
  // active or enabled.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Window, QColor(32, 32, 32));
    pal.setColor(group, QPalette::AlternateBase, QColor(32, 32, 32));
    pal.setColor(group, QPalette::Base, QColor(23, 23, 23));
    pal.setColor(group, QPalette::Shadow, QColor(23, 23, 23));
    pal.setColor(group, QPalette::Highlight, accent);
    pal.setColor(group, QPalette::Text, accent);
  }
  bar.setPalette(pal);
  bar.setOutlinePenWidth(0);
  bar.setDecimalPlaces(0);
  bar.setRange(0, 100);
  bar.setValue(0);
  bar.setValueFormat("%p");
}

QImage render(QRoundProgressBar& bar) {
  QImage img(bar.size(), QImage::Format_ARGB32);
  // Magenta appears in no palette entry above, so a pixel left unpainted fails every colour check.
  img.fill(Qt::magenta);
  bar.render(&img);
  return img;
}

bool isAccent(QColor c) {
  return qAbs(c.red() - accent.red()) < 12 && qAbs(c.green() - accent.green()) < 12 &&
         qAbs(c.blue() - accent.blue()) < 12;
}

// A point in the ring, clockwise from 12 o'clock, on a 160 px bar.
QPoint ringPoint(double degrees) {
  const double a = qDegreesToRadians(degrees);
  return QPoint(qRound(80 + 70 * std::sin(a)), qRound(80 - 70 * std::cos(a)));
}

} // namespace

class TestRoundProgressBar : public QObject {
  Q_OBJECT

private slots:
  void defaults();
  void formatText_data();
  void formatText();
  void rangeAndValue();
  void formatFlagsAndDecimals();
  void sector_data();
  void sector();
  void label();
};

void TestRoundProgressBar::defaults() {
  QRoundProgressBar bar;
  QCOMPARE(bar.minimum(), 0.0);
  QCOMPARE(bar.maximum(), 100.0);
  QCOMPARE(bar.value(), 25.0);
  QCOMPARE(bar.valueFormat(), QString("%p%"));
  QCOMPARE(bar.decimalPlaces(), 1);
  QCOMPARE(bar.formatFlags(), int(QRoundProgressBar::PercentFlag));
  QCOMPARE(bar.minimumSizeHint(), QSize(32, 32));
  QVERIFY(bar.hasHeightForWidth());
  QCOMPARE(bar.heightForWidth(77), 77);
}

void TestRoundProgressBar::formatText_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::addColumn<int>("decimals");
  QTest::addColumn<QString>("expected");
  QTest::newRow("42.6 rounds to 43") << "%p" << 42.6 << 0.0 << 100.0 << 0 << "43";
  QTest::newRow("zero") << "%p" << 0.0 << 0.0 << 100.0 << 0 << "0";
  QTest::newRow("default format") << "%p%" << 25.0 << 0.0 << 100.0 << 1 << "25.0%";
  // The percentage is taken within the range: (15 - 10) / (20 - 10) is 50 %.
  QTest::newRow("percent of an offset range") << "%p" << 15.0 << 10.0 << 20.0 << 0 << "50";
  // Pins %m as 10 for the range 0 to 9, one more than the maximum.
  QTest::newRow("value") << "%v of %m" << 7.0 << 0.0 << 9.0 << 0 << "7 of 10";
  // 1.005 has no exact binary form, so the expected text comes from the same conversion instead of
  // a guess at the rounding.
  QTest::newRow("two decimals") << "%v" << 1.005 << 0.0 << 2.0 << 2 << QString::number(1.005, 'f', 2);
  QTest::newRow("plain text") << "done" << 3.0 << 0.0 << 10.0 << 0 << "done";
}

void TestRoundProgressBar::formatText() {
  QFETCH(QString, format);
  QFETCH(double, value);
  QFETCH(double, min);
  QFETCH(double, max);
  QFETCH(int, decimals);
  QFETCH(QString, expected);
  QCOMPARE(QRoundProgressBar::formatText(format, value, min, max, decimals), expected);
}

// Each step builds on the state left by the one before, so their order matters. Values outside the
// range are clamped, and reversed limits are swapped rather than refused.
void TestRoundProgressBar::rangeAndValue() {
  QRoundProgressBar bar;
  bar.setValue(150);
  QCOMPARE(bar.value(), 100.0);
  bar.setValue(-3.5);
  QCOMPARE(bar.value(), 0.0);

  bar.setRange(100, 0);
  QCOMPARE(bar.minimum(), 0.0);
  QCOMPARE(bar.maximum(), 100.0);

  bar.setValue(80.0);
  bar.setRange(10, 50); // value moved into the new range
  QCOMPARE(bar.value(), 50.0);
  bar.setMinimum(70); // crosses the maximum: swapped
  QCOMPARE(bar.minimum(), 50.0);
  QCOMPARE(bar.maximum(), 70.0);
  QCOMPARE(bar.value(), 50.0);
  // 20 is below the current minimum of 50, so the limits swap and the range becomes 20 to 50.
  bar.setMaximum(20);
  QCOMPARE(bar.minimum(), 20.0);
  QCOMPARE(bar.maximum(), 50.0);
}

void TestRoundProgressBar::formatFlagsAndDecimals() {
  QRoundProgressBar bar;
  bar.setValueFormat("%v/%m");
  QCOMPARE(bar.formatFlags(), int(QRoundProgressBar::ValueFlag | QRoundProgressBar::MaximumFlag));
  bar.setValueFormat("");
  QCOMPARE(bar.formatFlags(), 0);
  bar.setDecimalPlaces(3);
  QCOMPARE(bar.decimalPlaces(), 3);
  // A negative count is ignored and the earlier 3 stays.
  bar.setDecimalPlaces(-1);
  QCOMPARE(bar.decimalPlaces(), 3);
  // 42.6 % of 360 is 153.36. The sign is negative because Qt measures positive angles
  // anticlockwise.
  QCOMPARE(QRoundProgressBar::sweepDegrees(42.6, 0, 100), -153.36);
  QCOMPARE(QRoundProgressBar::sweepDegrees(100, 0, 100), -360.0);
}

void TestRoundProgressBar::sector_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QList<double>>("teal"); // angles clockwise from 12 o'clock
  QTest::addColumn<QList<double>>("empty");
  QTest::newRow("0: no sector") << 0.0 << QList<double>{} << QList<double>{3, 45, 90, 180, 270, 357};
  // The sector ends at 153.36 degrees, so the samples at 148 and 158 enclose its end with about 5
  // degrees to spare for smoothed edges.
  QTest::newRow("42.6: 153 degrees") << 42.6 << QList<double>{3, 45, 90, 148}
                                     << QList<double>{158, 200, 270, 357};
  QTest::newRow("100: full ring") << 100.0 << QList<double>{3, 45, 90, 180, 270, 357} << QList<double>{};
}

void TestRoundProgressBar::sector() {
  QFETCH(double, value);
  QFETCH(QList<double>, teal);
  QFETCH(QList<double>, empty);
  QRoundProgressBar bar;
  programLook(bar);
  bar.resize(160, 160);
  bar.setValue(value);
  const QImage img = render(bar);
  for (double a : teal)
    QVERIFY2(isAccent(img.pixelColor(ringPoint(a))), qPrintable(QString("angle %1").arg(a)));
  for (double a : empty)
    QVERIFY2(img.pixelColor(ringPoint(a)) == QColor(23, 23, 23), qPrintable(QString("angle %1").arg(a)));
  // The hole stays the inner disc colour at its edge.
  QCOMPARE(img.pixelColor(80, 80 - 55), QColor(32, 32, 32));
}

void TestRoundProgressBar::label() {
  // The label is drawn in the hole (inside radius 55) with the Text colour; an empty format draws none.
  auto labelPixels = [](QRoundProgressBar& bar) {
    const QImage img = render(bar);
    int n = 0;
    for (int y = 30; y < 130; ++y)
      for (int x = 30; x < 130; ++x)
        if ((x - 80) * (x - 80) + (y - 80) * (y - 80) < 55 * 55)
          n += isAccent(img.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  QRoundProgressBar bar;
  programLook(bar);
  bar.resize(160, 160);
  // At value 0 there is no sector, so the teal found here belongs to the digit.
  const int zero = labelPixels(bar);
  QVERIFY(zero > 30);
  bar.setValue(42.6);
  QVERIFY(labelPixels(bar) > zero); // "43" has more ink than "0"
  bar.setValueFormat("");
  QCOMPARE(labelPixels(bar), 0);
}

QTEST_MAIN(TestRoundProgressBar)
#include "tst_roundprogressbar.moc"
