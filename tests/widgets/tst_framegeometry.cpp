/*
 * Checks the pure geometry behind a frameless window: its minimum size, its capped maximised
 * rectangle, the resize zone under a point and the rectangle that a drag produces. The functions
 * take plain values and return results, so the tables need no window or screen. Zones and drags
 * are chained as in use: a point gives a zone, the zone gives edges, and the edges with a pointer
 * position give a new rectangle or none.
 */
#include "widgets/framegeometry.h"

#include <QtTest>

// Both types serve as data columns, which requires them to be known to Qt's meta-type system.
Q_DECLARE_METATYPE(ResizeZone)
Q_DECLARE_METATYPE(std::optional<QRect>)

class TestFrameGeometry : public QObject {
  Q_OBJECT

private slots:
  void maximise_data();
  void maximise();
  void zones_data();
  void zones();
  void drag_data();
  void drag();
  void minimum_data();
  void minimum();
};

// Each axis is limited on its own: with 1366 x 740 available, the width stays at 1280 while the
// height drops from 840 to 740.
void TestFrameGeometry::minimum_data() {
  QTest::addColumn<QSize>("available");
  QTest::addColumn<QSize>("expected");
  QTest::newRow("1920x1080: unchanged") << QSize(1920, 1040) << QSize(1280, 840);
  QTest::newRow("1366x768 laptop with a panel") << QSize(1366, 740) << QSize(1280, 740);
  QTest::newRow("1024x768") << QSize(1024, 768) << QSize(1024, 768);
  QTest::newRow("exactly the minimum") << QSize(1280, 840) << QSize(1280, 840);
  // A default QSize is invalid, -1 by -1. It must give the full minimum, not a negative size.
  QTest::newRow("no screen size") << QSize() << QSize(1280, 840);
}

void TestFrameGeometry::minimum() {
  QFETCH(QSize, available);
  QTEST(frameMinimumSize(available), "expected");
}

// The cap applies when the screen exceeds 1920 x 1080 in both directions; a screen larger in one
// direction alone gets an empty result, meaning an ordinary maximise.
void TestFrameGeometry::maximise_data() {
  QTest::addColumn<QRect>("screen");
  QTest::addColumn<bool>("capped");
  QTest::addColumn<QRect>("expected");

  // Half the surplus goes to each side: (2560 - 1920) / 2 = 320 and (1440 - 1080) / 2 = 180.
  QTest::newRow("2560x1440 centred") << QRect(0, 0, 2560, 1440) << true << QRect(320, 180, 1920, 1080);
  QTest::newRow("second screen keeps its origin")
      << QRect(1920, 0, 3840, 2160) << true << QRect(1920 + 960, 540, 1920, 1080);
  // The surplus of 3 and 5 px halves to 1 and 2 by integer division.
  QTest::newRow("odd surplus halves down") << QRect(0, 0, 1923, 1085) << true << QRect(1, 2, 1920, 1080);
  QTest::newRow("1920x1080 maximises") << QRect(0, 0, 1920, 1080) << false << QRect();
  QTest::newRow("1920x1200 not wider") << QRect(0, 0, 1920, 1200) << false << QRect();
  QTest::newRow("2560x1080 not taller") << QRect(0, 0, 2560, 1080) << false << QRect();
  QTest::newRow("small laptop") << QRect(0, 0, 1366, 768) << false << QRect();
}

void TestFrameGeometry::maximise() {
  QFETCH(QRect, screen);
  QFETCH(bool, capped);
  QFETCH(QRect, expected);
  const std::optional<QRect> r = cappedMaximisedGeometry(screen);
  // Must come before the dereference below. In rows without a cap the expected rectangle is a mere
  // filler and is not compared.
  QCOMPARE(r.has_value(), capped);
  if (capped)
    QCOMPARE(*r, expected);
}

// With a border of 15 both limits count as inside: the left zone spans x 100 to 115, the right one
// x 1365 to 1380. The rows one pixel further on guard against an off-by-one change.
void TestFrameGeometry::zones_data() {
  QTest::addColumn<QPoint>("pos");
  QTest::addColumn<ResizeZone>("zone");
  QTest::addColumn<int>("cursor");

  // Frame at (100, 200), 1280 x 840: right end x 1380, bottom end y 1040.
  QTest::newRow("left edge exact") << QPoint(100, 600) << ResizeZone::Left << int(Qt::SizeHorCursor);
  QTest::newRow("15 inside left") << QPoint(115, 600) << ResizeZone::Left << int(Qt::SizeHorCursor);
  QTest::newRow("16 inside left") << QPoint(116, 600) << ResizeZone::None << int(Qt::ArrowCursor);
  QTest::newRow("1 outside left") << QPoint(99, 600) << ResizeZone::None << int(Qt::ArrowCursor);
  QTest::newRow("15 inside right") << QPoint(1365, 600) << ResizeZone::Right << int(Qt::SizeHorCursor);
  QTest::newRow("16 inside right") << QPoint(1364, 600) << ResizeZone::None << int(Qt::ArrowCursor);
  // The right end is x + width = 1380, one more than QRect::right() returns for this frame.
  QTest::newRow("right end") << QPoint(1380, 600) << ResizeZone::Right << int(Qt::SizeHorCursor);
  QTest::newRow("15 inside top") << QPoint(700, 215) << ResizeZone::Top << int(Qt::SizeVerCursor);
  QTest::newRow("16 inside top") << QPoint(700, 216) << ResizeZone::None << int(Qt::ArrowCursor);
  QTest::newRow("bottom") << QPoint(700, 1030) << ResizeZone::Bottom << int(Qt::SizeVerCursor);
  QTest::newRow("top-left") << QPoint(105, 205) << ResizeZone::TopLeft << int(Qt::SizeFDiagCursor);
  QTest::newRow("top-right") << QPoint(1375, 205) << ResizeZone::TopRight << int(Qt::SizeBDiagCursor);
  QTest::newRow("bottom-left") << QPoint(105, 1035) << ResizeZone::BottomLeft << int(Qt::SizeBDiagCursor);
  // This corner is within reach of both edges yet yields Right, unlike the other three corners,
  // which have diagonal zones.
  QTest::newRow("bottom-right is the right edge")
      << QPoint(1375, 1035) << ResizeZone::Right << int(Qt::SizeHorCursor);
  QTest::newRow("middle") << QPoint(700, 600) << ResizeZone::None << int(Qt::ArrowCursor);
}

void TestFrameGeometry::zones() {
  QFETCH(QPoint, pos);
  QFETCH(ResizeZone, zone);
  QFETCH(int, cursor);
  const ResizeZone found = resizeZoneAt(QRect(100, 200, 1280, 840), pos, 15);
  QCOMPARE(found, zone);
  QCOMPARE(int(resizeCursorOf(found)), cursor);
  QCOMPARE(resizeEdgesOf(found).any(), zone != ResizeZone::None);
}

// The dragged edge goes to the pointer and the opposite edge stays put. An empty expected value
// means the whole drag is refused, so the caller gets no partial change.
void TestFrameGeometry::drag_data() {
  QTest::addColumn<ResizeZone>("zone");
  QTest::addColumn<QPoint>("pos");
  QTest::addColumn<std::optional<QRect>>("expected");

  const QRect s(100, 200, 1280, 840);
  // Desktop 1920 x 1080: the top edge may not come within 50 px of y 1080.
  QTest::newRow("right widens, left edge kept")
      << ResizeZone::Right << QPoint(1500, 640) << std::optional<QRect>(QRect(100, 200, 1400, 840));
  // The zone is computed rather than written out, which ties this row to the corner rule in
  // zones_data(). Since it is Right, the pointer's y of 1060 is ignored and the height stays 840.
  QTest::newRow("bottom-right corner moves only the width")
      << resizeZoneAt(s, QPoint(1375, 1035), 15) << QPoint(1500, 1060)
      << std::optional<QRect>(QRect(100, 200, 1400, 840));
  QTest::newRow("bottom grows") << ResizeZone::Bottom << QPoint(700, 1060)
                                << std::optional<QRect>(QRect(100, 200, 1280, 860));
  // The right end stays at 1380, so the width becomes 1380 - 50 = 1330.
  QTest::newRow("left keeps the right edge")
      << ResizeZone::Left << QPoint(50, 600) << std::optional<QRect>(QRect(50, 200, 1330, 840));
  // x 1870 is exactly 50 px short of the desktop's right end at 1920, which is already too close.
  QTest::newRow("left near desktop's right end refused")
      << ResizeZone::Left << QPoint(1870, 600) << std::optional<QRect>();
  QTest::newRow("left at x 0 refused") << ResizeZone::Left << QPoint(0, 600) << std::optional<QRect>();
  QTest::newRow("top keeps the bottom edge")
      << ResizeZone::Top << QPoint(700, 150) << std::optional<QRect>(QRect(100, 150, 1280, 890));
  // 1080 - 1029 = 51 is just enough. The height becomes 1040 - 1029 = 11, so draggedGeometry()
  // itself does not hold the frame to its minimum size.
  QTest::newRow("top 51 above desktop bottom")
      << ResizeZone::Top << QPoint(700, 1029) << std::optional<QRect>(QRect(100, 1029, 1280, 11));
  QTest::newRow("top 50 above desktop bottom refused")
      << ResizeZone::Top << QPoint(700, 1030) << std::optional<QRect>();
  QTest::newRow("top at y 0 refused") << ResizeZone::Top << QPoint(700, 0) << std::optional<QRect>();
  QTest::newRow("top-right") << ResizeZone::TopRight << QPoint(1500, 150)
                             << std::optional<QRect>(QRect(100, 150, 1400, 890));
  // Only 45 px remain above y 1080. The refused top edge also cancels the widening that the right
  // edge alone would allow.
  QTest::newRow("top-right near desktop bottom refused")
      << ResizeZone::TopRight << QPoint(1500, 1035) << std::optional<QRect>();
  QTest::newRow("top-left") << ResizeZone::TopLeft << QPoint(50, 150)
                            << std::optional<QRect>(QRect(50, 150, 1330, 890));
  QTest::newRow("bottom-left") << ResizeZone::BottomLeft << QPoint(50, 1060)
                               << std::optional<QRect>(QRect(50, 200, 1330, 860));
  // The pointer is on the left edge, which would leave a width of 0.
  QTest::newRow("right left of the frame refused")
      << ResizeZone::Right << QPoint(100, 600) << std::optional<QRect>();
  QTest::newRow("no edges") << ResizeZone::None << QPoint(700, 600) << std::optional<QRect>();
}

void TestFrameGeometry::drag() {
  QFETCH(ResizeZone, zone);
  QFETCH(QPoint, pos);
  QFETCH(std::optional<QRect>, expected);
  const std::optional<QRect> r =
      draggedGeometry(QRect(100, 200, 1280, 840), resizeEdgesOf(zone), pos, QSize(1920, 1080));
  QCOMPARE(r.has_value(), expected.has_value());
  if (expected)
    QCOMPARE(*r, *expected);
}

// Runs on a QCoreApplication without a display; a test that creates a widget here would need
// QTEST_MAIN.
QTEST_GUILESS_MAIN(TestFrameGeometry)
#include "tst_framegeometry.moc"
