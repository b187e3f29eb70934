// The chart as a widget: its model and legend, and its pixels, both at the
// positions the drawing rules fix and against the segment-by-segment drawing.
#include "charts/customplot.h"
#include "charts/customsourcebutton.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <random>

namespace {

// The colour render() fills in first; a pixel that still has it was not painted by the plot.
const QColor background(21, 21, 21);

// A chart with its panel, ready to be filled and rendered without being shown. The toggles are set
// after initPanel(), which creates the buttons and gives them its own defaults.
struct Chart {
  CustomPlot plot;
  explicit Chart(bool raw = true, bool smooth = false, int w = 1200, int h = 300) {
    plot.title = QStringLiteral("FPS");
    plot.initPanel();
    plot.resize(w, h);
    plot.rawButton->setChecked(raw);
    plot.smoothButton->setChecked(smooth);
  }
  // On a screen scaled by `scale`.
  QImage render(int scale = 1) {
    // The image has `scale` times as many pixels in each direction, and the device pixel ratio
    // keeps drawing coordinates in widget pixels.
    QImage image(plot.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    // Empty render flags leave out the window background and the child widgets, so images hold the
    // plot's own painting without the legend.
    plot.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
  }
  // Computed from the current axis ends, so a test has to ask again once its data has made the
  // axis grow.
  PlotGeometry geometry() const { return plotGeometry(plot.width(), plot.height(), plot.maxX, plot.maxY); }
  // Delivers the event straight to the plot, so neither a visible window nor a real pointer is
  // needed. The row, 100, is fixed.
  void hoverAt(int x) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&plot, &move);
  }
  // Puts the hover time at `timeMs` exactly (the mouse gives only whole pixels).
  void hoverTime(int timeMs) { plot.hoverTime = timeMs; }
};

QColor at(const QImage& image, int x, int y) {
  return QColor::fromRgba(image.pixel(x, y));
}

bool isBackground(const QImage& image, int x, int y) {
  return at(image, x, y) == background;
}

// Pixels of `a` without a pixel of the same colour in `b` within one pixel.
int unmatched(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      // Equal pixels are the common case and skip the search.
      if (p == b.pixel(x, y))
        continue;
      // Looks through the 3 x 3 block around the pixel and stops at the first match; contains()
      // keeps it inside the image at the borders. The search goes one way, from `a` to `b`, so
      // callers add both directions.
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx)
          found = b.rect().contains(x + dx, y + dy) && b.pixel(x + dx, y + dy) == p;
      count += !found;
    }
  return count;
}

// Counts pixels that are not exactly equal. Both images must have the same size, since `b` is read
// at the positions of `a`.
int differing(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      count += a.pixel(x, y) != b.pixel(x, y);
  return count;
}

} // namespace

class CustomPlotTest : public QObject {
  Q_OBJECT

private slots:
  void setMetaInfoReplacesSourcesAndButtons();
  void manySourcesScrollInsteadOfWidening();
  void bandGrowsOnlyThroughItsMaximum();
  void axisWaitsForTheRateWindow();
  void legendFitsItsWidth_data();
  void legendFitsItsWidth();
  void outOfRangeIndicesAreIgnored();
  void legendButtonToggles();
  void graphLabel();
  void noButtonsBeforeThePanel();

  void gridLinesAndLabels();
  void segmentAcrossTheAxisEndIsCut();
  void segmentBeyondTheAxisIsNotDrawn();
  void hiddenSourceContributesNothing();
  void calloutsOnlyWithRawCurves();
  void calloutShowsTwoDecimals();
  void calloutGoesWithTheMouseAndTheTest();
  void bandCalloutWithinItsSpacing_data();
  void bandCalloutWithinItsSpacing();
  void averageCalloutOpensRightNearTheLeftEdge();
  void hoverFollowsTheMouse();
  void smoothCurveNeedsThreeKnots();
  void lateFramesAreMarkedWhateverTheToggles();

  void fastDrawingMatchesTheReference_data();
  void fastDrawingMatchesTheReference();
  void longSeriesLookTheSame();
};

void CustomPlotTest::setMetaInfoReplacesSourcesAndButtons() {
  Chart c;
  c.plot.setMetaInfo(60, 60, 5);
  // The value 61 passes the top of 60, so the axis grows to 70; the next setMetaInfo must undo
  // that.
  c.plot.appendNewData(0, 100, 61);
  QCOMPARE(c.plot.maxY, 70.0);
  c.plot.setMetaInfo(60, 60, 3);
  // Called twice so that leftovers would show: buttons of an earlier call still alive would raise
  // the count above 3. No event loop runs in between, so they must be gone at once.
  c.plot.setMetaInfo(60, 60, 3);
  QCOMPARE(c.plot.maxY, 60.0);
  QCOMPARE(c.plot.sourceCount, 3);
  const QList<CustomSourceButton*> buttons = c.plot.findChildren<CustomSourceButton*>();
  QCOMPARE(buttons.size(), 3);
  QCOMPARE(c.plot.sourceButtons.size(), 3);
  for (int i = 0; i < 3; ++i) {
    CustomSourceButton* button = c.plot.sourceButtons[i];
    QCOMPARE(button->objectName(), QStringLiteral("con%1").arg(i));
    QCOMPARE(button->label(), QString::number(i + 1));
    QCOMPARE(button->colour(), CustomPlot::seriesColor(i));
    QCOMPARE(button->width(), 35);
    QVERIFY(button->state());
    QVERIFY(c.plot.isSourceVisible(i));
    QVERIFY(c.plot.valuePoints(i).isEmpty());
  }
  QCOMPARE(CustomPlot::seriesColor(0), QColor(21, 207, 187));
  QCOMPARE(CustomPlot::seriesColor(9), QColor(233, 122, 205));
  // Zero sources is valid input and leaves no button behind.
  c.plot.setMetaInfo(60, 60, 0);
  QVERIFY(c.plot.findChildren<CustomSourceButton*>().isEmpty());
}

void CustomPlotTest::manySourcesScrollInsteadOfWidening() {
  Chart c;
  const int narrow = c.plot.minimumSizeHint().width();
  c.plot.setMetaInfo(60, 60, 100); // more than a chart takes
  QCOMPARE(c.plot.sourceCount, CustomPlot::maxSeriesCount);
  QCOMPARE(c.plot.sourceButtons.size(), 64);
  QSet<QRgb> colours;
  // A set drops duplicates, so 64 entries prove that no two sources share a colour.
  for (int i = 0; i < 64; ++i)
    colours.insert(c.plot.sourceButtons[i]->colour().rgb());
  QCOMPARE(colours.size(), 64);
  // 64 buttons 35 pixels wide would need more than 2400 pixels.
  QVERIFY(c.plot.minimumSizeHint().width() <= qMax(narrow, 400));
  // Index 63 is the last valid one after the cap and must take data like any other.
  c.plot.appendNewData(63, 0, 10);
  QCOMPARE(c.plot.valuePoints(63).size(), 1);
}

void CustomPlotTest::bandGrowsOnlyThroughItsMaximum() {
  Chart c;
  c.plot.setMetaInfo(60, 100, 1);
  // The values are minimum, maximum and average in that order, as the checks at the end show. The
  // average of 150 leaves the axis at 100.
  c.plot.appendNewMultiData(0, 0, 10, 90, 150); // average above the top, maximum below
  QCOMPARE(c.plot.maxY, 100.0);
  // Now the maximum is 150, and the axis rises to 200.
  c.plot.appendNewMultiData(0, 1000, 10, 150, 50);
  QCOMPARE(c.plot.maxY, 200.0);
  QCOMPARE(c.plot.avgPoints(0), (QVector<QPointF>{{0, 150}, {1000, 50}}));
  QCOMPARE(c.plot.maxPoints(0), (QVector<QPointF>{{0, 90}, {1000, 150}}));
  QCOMPARE(c.plot.minPoints(0), (QVector<QPointF>{{0, 10}, {1000, 10}}));
}

void CustomPlotTest::axisWaitsForTheRateWindow() {
  Chart c;
  c.plot.setMetaInfo(60, 60, 2);
  // The rate must be set before the points for the burst to be left out from the start.
  c.plot.setSeriesRate(0, 25); // a window of 25 frames: full from the 25th
  for (int k = 0; k < 24; ++k)
    c.plot.appendNewData(0, 10 * k, 198); // the connect burst
  QCOMPARE(c.plot.maxY, 60.0);
  QCOMPARE(c.plot.valuePoints(0).size(), 24); // kept and drawn (clipped)
  // The 25th point fills the window and counts with its own 61. The axis goes to 70 and not 200,
  // so the 24 values of 198 stay out of it even now.
  c.plot.appendNewData(0, 1000, 61);
  QCOMPARE(c.plot.maxY, 70.0);
  // A source whose rate becomes known later: its burst stops counting then.
  c.plot.appendNewData(1, 0, 150);
  QCOMPARE(c.plot.maxY, 200.0);
  // One point is far short of a window at about 29.97 fps, so the 150 no longer counts and the
  // axis falls back to the 70 that source 0 needs.
  c.plot.setSeriesRate(1, 30000.0 / 1001);
  QCOMPARE(c.plot.maxY, 70.0);
  QVERIFY(c.plot.hasSeriesRate(1));
  // Without a rate (a data file) every point counts, as before.
  c.plot.setMetaInfo(60, 60, 1);
  // setMetaInfo has dropped the rates as well: the first point counts at once, and 198 lifts the
  // axis to 200.
  c.plot.appendNewData(0, 0, 198);
  QCOMPARE(c.plot.maxY, 200.0);
}

void CustomPlotTest::legendFitsItsWidth_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("narrowed");
  QTest::addColumn<bool>("scrolls");
  QTest::newRow("a wide chart") << 1200 << false << false;
  QTest::newRow("a laptop's chart") << 600 << false << false; // 1366 wide: about 640
  // Between the full width of 35 pixels and scrolling, the eight buttons give up width first.
  QTest::newRow("narrower: the buttons narrow") << 520 << true << false;
  QTest::newRow("too narrow: it scrolls") << 330 << true << true;
}

void CustomPlotTest::legendFitsItsWidth() {
  QFETCH(int, width);
  QFETCH(bool, narrowed);
  QFETCH(bool, scrolls);
  Chart c(true, false, width);
  c.plot.setMetaInfo(60, 60, 8);
  // The legend is laid out for its real width once the window is on screen, so the checks wait for
  // that.
  c.plot.show();
  QVERIFY(QTest::qWaitForWindowExposed(&c.plot));
  auto* scroll = c.plot.findChild<QScrollArea*>();
  QVERIFY(scroll);
  // The scroll bar may appear a little after the window, hence the retrying check. The later lines
  // rely on the settled layout.
  QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible() == scrolls);
  QCOMPARE(c.plot.sourceButtons[0]->width() < 35, narrowed);
  // In a scrolling legend some buttons lie outside the viewport by design, so the containment
  // check does not apply.
  if (scrolls)
    return;
  // Viewport and buttons are both mapped to the plot's coordinates, which makes the rectangles
  // comparable. Even narrowed, a button keeps at least 26 pixels.
  const QRect shown(scroll->viewport()->mapTo(&c.plot, QPoint()), scroll->viewport()->size());
  for (CustomSourceButton* button : qAsConst(c.plot.sourceButtons)) {
    const QRect at(button->mapTo(&c.plot, QPoint()), button->size());
    QVERIFY2(shown.contains(at), qPrintable(button->objectName()));
    QVERIFY(button->width() >= 26);
  }
}

void CustomPlotTest::outOfRangeIndicesAreIgnored() {
  Chart c;
  c.plot.setMetaInfo(60, 60, 2);
  // With two sources the valid indices are 0 and 1. The value 500 would raise the axis above 60 if
  // one of these calls got through.
  c.plot.appendNewData(2, 0, 500);
  c.plot.appendNewData(-1, 0, 500);
  c.plot.appendNewMultiData(5, 0, 1, 500, 2);
  c.plot.setGraphLabel(2, QStringLiteral("x"));
  QCOMPARE(c.plot.maxY, 60.0);
  QVERIFY(c.plot.valuePoints(0).isEmpty() && c.plot.valuePoints(1).isEmpty());
}

void CustomPlotTest::legendButtonToggles() {
  // On a dark container, as in the window; the buttons come after the chart is on screen.
  QWidget container;
  container.setObjectName(QStringLiteral("container"));
  // The selector by object name confines the background to the container; a bare rule would reach
  // the child widgets too and hide what they paint themselves.
  container.setStyleSheet(QStringLiteral("#container{background:#151515}"));
  container.resize(1200, 300);
  Chart c;
  c.plot.setParent(&container);
  container.show();
  QVERIFY(QTest::qWaitForWindowExposed(&container));
  c.plot.setMetaInfo(60, 60, 2);
  // The buttons are added after the window is shown, so their layout follows later. Clicks and
  // grabs need them fully visible first.
  for (CustomSourceButton* each : c.plot.sourceButtons)
    QTRY_COMPARE(each->visibleRegion().boundingRect().width(), 35);
  auto* caption = c.plot.findChild<QLabel*>(QStringLiteral("recLabel"));
  // A spot three pixels from the caption's right end, taken as free of text. It must show the
  // container's colour, so the legend may not paint a background of its own there.
  const QPoint blank = caption->mapTo(&container, QPoint(caption->width() - 3, caption->height() / 2));
  QCOMPARE(at(container.grab().toImage(), blank.x(), blank.y()), QColor(21, 21, 21));
  CustomSourceButton* button = c.plot.sourceButtons[1];
  QSignalSpy changed(button, &CustomSourceButton::stateChanged);
  QSignalSpy clicked(button, &QToolButton::clicked);
  // Reads one pixel right of the button's middle from a new grab, so each call sees the button's
  // current look.
  const auto discCentre = [&] {
    const QImage look = button->grab().toImage();
    return at(look, button->width() / 2 + (button->height() - 8) / 2, button->height() / 2);
  };
  const QColor shown = discCentre();

  QTest::mouseClick(button, Qt::LeftButton);
  // One click gives exactly one signal, which carries the new state. The other source must stay
  // visible.
  QCOMPARE(changed.count(), 1);
  QCOMPARE(changed.last().first().toBool(), false);
  QVERIFY(!c.plot.isSourceVisible(1));
  QVERIFY(c.plot.isSourceVisible(0));
  const QColor hidden = discCentre();
  QCOMPARE(hidden.red(), hidden.green()); // grey
  QVERIFY(hidden != shown);

  QTest::mouseClick(button, Qt::RightButton); // any mouse button
  QCOMPARE(changed.count(), 2);
  QCOMPARE(changed.last().first().toBool(), true);
  QVERIFY(c.plot.isSourceVisible(1));
  QCOMPARE(discCentre(), shown);
  // The button toggles through its own mouse handling, so QToolButton's clicked signal is not sent
  // and must not be relied on.
  QCOMPARE(clicked.count(), 0);
}

void CustomPlotTest::graphLabel() {
  Chart c;
  c.plot.setMetaInfo(60, 60, 3);
  c.plot.show();
  QVERIFY(QTest::qWaitForWindowExposed(&c.plot));
  // Renaming one source must leave the others with their numbers.
  c.plot.setGraphLabel(1, QStringLiteral("7"));
  QCOMPARE(c.plot.sourceButtons[1]->label(), QStringLiteral("7"));
  QCOMPARE(c.plot.sourceButtons[0]->label(), QStringLiteral("1"));
  // The label is what the button shows: it differs from the look of "2".
  CustomSourceButton other(nullptr);
  // Index 1 gives the label "2". Colour and size are made equal to the chart's button, so that the
  // label is the one difference between the two images.
  other.setupButton(1, CustomPlot::seriesColor(1));
  other.resize(c.plot.sourceButtons[1]->size());
  QVERIFY(other.grab().toImage() != c.plot.sourceButtons[1]->grab().toImage());
  other.setLabel(QStringLiteral("7"));
  QCOMPARE(other.grab().toImage(), c.plot.sourceButtons[1]->grab().toImage());
}

void CustomPlotTest::noButtonsBeforeThePanel() {
  CustomPlot plot;
  // Before the panel exists the call records the count but creates no buttons.
  plot.setMetaInfo(60, 90, 3);
  QCOMPARE(plot.sourceCount, 3);
  QVERIFY(plot.sourceButtons.isEmpty());
  // initPanel() does not catch up on sources set earlier; the next setMetaInfo() creates the
  // buttons. The panel starts with the smooth curve on and the raw one off, which is why Chart
  // sets both.
  plot.initPanel();
  QVERIFY(plot.sourceButtons.isEmpty());
  QVERIFY(plot.smoothButton->isChecked());
  QVERIFY(!plot.rawButton->isChecked());
  plot.setMetaInfo(60, 90, 3);
  QCOMPARE(plot.sourceButtons.size(), 3);
}

void CustomPlotTest::gridLinesAndLabels() {
  Chart c;
  const QImage image = c.render();
  const PlotGeometry g = c.geometry();
  const QColor grid(66, 66, 66);
  // Both axes end at 60 here, in seconds and in frames, so each has seven lines: every 10000 ms
  // and every 10 units.
  for (int i = 0; i < 7; ++i) {
    const int x = int(g.x(i * 10000));
    QCOMPARE(at(image, x, 150), grid);
    QCOMPARE(at(image, x, 40), grid);
    // The vertical lines begin in row 40, so row 39 above them must be untouched.
    QVERIFY(isBackground(image, x, 39));
    const int y = int(g.y(i * 10));
    QCOMPARE(at(image, 200, y), grid);
    QCOMPARE(at(image, g.left, y), grid);
    QVERIFY(isBackground(image, g.left - 1, y));
    // The value label, right-aligned in the strip left of the plot.
    bool label = false;
    // Any painted pixel in the strip counts as a label, which keeps the check independent of the
    // font.
    for (int ly = y - 5; ly < y + 10; ++ly)
      for (int lx = 0; lx < 9 * g.digits + 5; ++lx)
        label |= !isBackground(image, lx, ly);
    QVERIFY2(label, qPrintable(QString::number(i * 10)));
  }
  // Time labels below the plot for every line but the first.
  const auto timeLabel = [&](int x0) {
    // Searches a block 25 pixels wide and 23 high just below the plot. The callers start it 15
    // pixels left of a grid line, so a label centred there falls inside.
    for (int y = g.bottom() + 2; y < g.bottom() + 25; ++y)
      for (int x = x0; x < x0 + 25; ++x)
        if (!isBackground(image, x, y))
          return true;
    return false;
  };
  QVERIFY(timeLabel(int(g.x(10000) - 15)));
  QVERIFY(timeLabel(int(g.x(60000) - 15)));
  QVERIFY(isBackground(image, 200, 100)); // between the lines nothing is painted
}

void CustomPlotTest::segmentAcrossTheAxisEndIsCut() {
  Chart c;
  c.plot.setMetaInfo(60, 60, 1);
  c.plot.appendNewData(0, 59500, 10);
  // The axis ends at 60000, halfway between the points, where a straight line would have reached
  // 30. The drawing keeps the later point's 50 at the edge instead, and the check looks there.
  c.plot.appendNewData(0, 60500, 50);
  const QImage image = c.render();
  const PlotGeometry g = c.geometry();
  const QColor colour = CustomPlot::seriesColor(0);
  // The line ends at the right edge at the later point's value.
  bool end = false;
  // Allows one pixel each way for rounding and line width.
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      end |= at(image, g.right() + dx, int(g.y(50)) + dy) == colour;
  QVERIFY(end);
  // Filled below, nothing to the right of the edge.
  QVERIFY(!isBackground(image, g.right() - 2, g.bottom() - 3));
  // Starts two columns past the edge, clear of the line's own width, and in row 41, below the
  // start of the grid.
  for (int x = g.right() + 2; x < image.width(); ++x)
    for (int y = 41; y < g.bottom(); ++y)
      QVERIFY2(isBackground(image, x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
}

void CustomPlotTest::segmentBeyondTheAxisIsNotDrawn() {
  // An empty chart with the same axes is the expected picture.
  Chart empty;
  empty.plot.setMetaInfo(60, 60, 1);
  Chart c;
  c.plot.setMetaInfo(60, 60, 1);
  c.plot.appendNewData(0, 61000, 30);
  c.plot.appendNewData(0, 62000, 30);
  c.plot.appendNewData(0, 63000, 40);
  QCOMPARE(c.plot.valuePoints(0).size(), 3); // kept, though not drawn
  QCOMPARE(c.render(), empty.render());
}

void CustomPlotTest::hiddenSourceContributesNothing() {
  // Both ways of drawing have to honour a hidden source.
  for (bool reference : {false, true}) {
    Chart one(true, true), two(true, true);
    one.plot.setReferenceDrawing(reference);
    two.plot.setReferenceDrawing(reference);
    one.plot.setMetaInfo(60, 60, 2);
    two.plot.setMetaInfo(60, 60, 2);
    for (int t = 0; t <= 60000; t += 500) {
      // Source 0 gets the same data in both charts, and source 1 has data in `two` alone. Once
      // source 1 is hidden, the pictures must be equal.
      one.plot.appendNewData(0, t, 30 + (t / 500) % 7);
      two.plot.appendNewData(0, t, 30 + (t / 500) % 7);
      two.plot.appendNewData(1, t, 50 - (t / 700) % 5);
    }
    one.hoverTime(20000);
    two.hoverTime(20000);
    // Shows first that source 1 leaves a trace. Without this the equality below could hold for a
    // source that was not drawn at all.
    QVERIFY(two.render() != one.render());
    QTest::mouseClick(two.plot.sourceButtons[1], Qt::LeftButton);
    QCOMPARE(two.render(), one.render());
  }
}

void CustomPlotTest::calloutsOnlyWithRawCurves() {
  Chart c(false, true);
  c.plot.setMetaInfo(60, 60, 1);
  for (int t = 0; t <= 60000; t += 1000)
    c.plot.appendNewData(0, t, 30);
  c.hoverTime(25000);
  const PlotGeometry g = c.geometry();
  const int x = int(g.x(25000)), y = int(g.y(30));
  const QColor box(66, 66, 66);
  QImage image = c.render();
  // With the raw curves off, neither the callout's box nor the point on the curve may appear,
  // although a hover time is set.
  QVERIFY(at(image, x - 25, y - 20) != box);
  QVERIFY(at(image, x, y) != QColor(230, 230, 230));
  // Toggling changes what the next render() draws; the hover time stays as it was.
  c.plot.rawButton->setChecked(true);
  image = c.render();
  QCOMPARE(at(image, x, y - 30), box); // above: Y(30) is below 90
  QCOMPARE(at(image, x - 25, y - 20), box);
  QCOMPARE(at(image, x, y), QColor(230, 230, 230)); // the hover point
}

void CustomPlotTest::calloutShowsTwoDecimals() {
  Chart c;
  c.plot.setMetaInfo(60, 60, 2);
  c.plot.setGraphLabel(1, QStringLiteral("7"));
  for (int t : {10000, 20000}) {
    c.plot.appendNewData(0, t, 3);
    // 12.3456 is the higher of the two values at that time and tells cutting from rounding: 12.34
    // against 12.35.
    c.plot.appendNewData(1, t, 12.3456);
  }
  c.hoverTime(10000);
  const QImage image = c.render();
  const PlotGeometry g = c.geometry();
  const int x = int(g.x(10000)), y = int(g.y(12.3456));
  QRect box;
  // Draws the expected callout alone on an empty image and cuts out its box, to compare with the
  // same area of the rendered chart.
  const auto callout = [&](const QString& text, const QString& label, int source) {
    QImage drawn(image.size(), QImage::Format_ARGB32_Premultiplied);
    // Font sizes follow the image's resolution, so it is set to the plot's. An inch is 0.0254 m:
    // 96 dpi become 3780 dots per metre.
    drawn.setDotsPerMeterX(qRound(c.plot.logicalDpiX() / 0.0254));
    drawn.setDotsPerMeterY(qRound(c.plot.logicalDpiY() / 0.0254));
    drawn.fill(background);
    QPainter painter(&drawn);
    c.plot.drawHoverMarker(painter, x, y, text, 1, label, CustomPlot::seriesColor(source));
    painter.end();
    // The box is measured on the first drawing and then kept, so later texts are cut from the same
    // rectangle and can be compared pixel by pixel. The rows searched lie above the point, which
    // leaves the marker itself out.
    if (box.isNull()) // the callout's box: where the first drawing is not background
      for (int py = y - 46; py < y - 16; ++py)
        for (int px = 0; px < drawn.width(); ++px)
          if (!isBackground(drawn, px, py))
            box |= QRect(px, py, 1, 1);
    return drawn.copy(box);
  };
  // The highest value at the hover time, named as its legend button is.
  const QImage expected = callout(QStringLiteral("12.34"), QStringLiteral("7"), 1);
  QVERIFY(box.width() > 60); // wider than a bare value's
  QCOMPARE(image.copy(box), expected);
  // These two must differ; they show that the comparison notices a single digit as well as another
  // label and colour.
  QVERIFY(image.copy(box) != callout(QStringLiteral("12.35"), QStringLiteral("7"), 1));
  QVERIFY(image.copy(box) != callout(QStringLiteral("12.34"), QStringLiteral("1"), 0));
}

void CustomPlotTest::calloutGoesWithTheMouseAndTheTest() {
  Chart c;
  c.plot.setMetaInfo(60, 60, 1);
  c.hoverAt(512);
  QVERIFY(c.plot.hoverTime > 0);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&c.plot, &leave);
  // -10000 is the value for no hover, the same one a new chart starts with.
  QCOMPARE(c.plot.hoverTime, -10000);
  c.hoverAt(512);
  // New meta information must clear the hover even though the mouse has not left the chart.
  c.plot.setMetaInfo(60, 60, 1); // the next test
  QCOMPARE(c.plot.hoverTime, -10000);
}

void CustomPlotTest::bandCalloutWithinItsSpacing_data() {
  QTest::addColumn<int>("hover");
  QTest::addColumn<double>("average"); // -1: no callout
  // Samples once a second at 0.5 s, 1.5 s, ... (values 10, 11, ...).
  QTest::newRow("on a sample") << 2500 << 12.0;
  // 3100 is 600 ms after the sample at 2500 and 400 ms before the one at 3500, which holds 13.
  QTest::newRow("between two, nearer the later") << 3100 << 13.0;
  // The nearest sample is the one at 4500 with the value 14, 300 ms away; the next lies 700 ms
  // off.
  QTest::newRow("a hundred ms slot without a sample") << 4800 << 14.0;
  QTest::newRow("before the first, within a spacing") << 0 << 10.0;
  // The last sample is at 9500. A hover at 10400 is 900 ms later and still within the 1000 ms
  // spacing; one at 10600 is 1100 ms later and outside.
  QTest::newRow("after the last, within a spacing") << 10400 << 19.0;
  QTest::newRow("after the last, beyond a spacing") << 10600 << -1.0;
}

void CustomPlotTest::bandCalloutWithinItsSpacing() {
  QFETCH(int, hover);
  QFETCH(double, average);
  Chart c;
  c.plot.setMetaInfo(60, 100, 1);
  for (int k = 0; k < 10; ++k)
    c.plot.appendNewMultiData(0, 500 + 1000 * k, 5, 50, 10 + k);
  c.hoverTime(hover);
  const PlotGeometry g = c.geometry();
  const QImage image = c.render();
  const QColor box(66, 66, 66);
  // The average's callout opens to the side, at the average's height.
  const int x = int(g.x(hover));
  // Where no callout is expected, the check looks at the height of 19, the last sample's average,
  // where a wrongly kept callout would appear.
  const int y = int(g.y(average >= 0 ? average : 19));
  // The same rule decides the side here as in averageCalloutOpensRightNearTheLeftEdge, so the
  // probe looks where the box would open.
  const bool right = g.x(hover) <= 9 * g.digits + 60;
  const bool shown = at(image, right ? x + 46 : x - 46, y) == box;
  QCOMPARE(shown, average >= 0);
}

void CustomPlotTest::averageCalloutOpensRightNearTheLeftEdge() {
  Chart c;
  c.plot.setMetaInfo(60, 100, 1);
  for (int t = 0; t <= 60000; t += 1000)
    c.plot.appendNewMultiData(0, t, 20, 80, 50);
  const PlotGeometry g = c.geometry();
  const QColor box(66, 66, 66);
  const int y = int(g.y(50));
  // Within 9 D + 60 pixels of the widget's edge: to the right.
  c.hoverTime(1000);
  int x = int(g.x(1000));
  // Makes sure that the chosen time really falls under the rule for the left edge before its
  // effect is checked.
  QVERIFY(g.x(1000) <= 9 * g.digits + 60);
  QImage image = c.render();
  QCOMPARE(at(image, x + 46, y), box);
  // The opposite side must be free, so a box drawn across both sides would fail.
  QVERIFY(at(image, x - 46, y) != box);
  c.hoverTime(30000);
  x = int(g.x(30000));
  image = c.render();
  QCOMPARE(at(image, x - 46, y), box);
  QVERIFY(at(image, x + 46, y) != box);
  // The maximum's callout above it, the minimum's below it.
  QCOMPARE(at(image, x, int(g.y(80)) - 30), box);
  QCOMPARE(at(image, x, int(g.y(20)) + 30), box);
}

void CustomPlotTest::hoverFollowsTheMouse() {
  Chart c;
  QCOMPARE(c.plot.hoverTime, -10000);
  c.hoverAt(512);
  // 484 * 60000 / 1162 is 24991.39, cut to whole milliseconds.
  QCOMPARE(c.plot.hoverTime, 24991); // (512 - 28) x 60 / 1162 s
  const QImage image = c.render();
  const int x = int(c.geometry().x(24991));
  int dashes = 0;
  // Counts the rows of the hover column that have the line's colour. More than 20 means that a
  // line is there, and at least 20 fewer than the height means that it has gaps.
  for (int y = 41; y < c.geometry().bottom(); ++y)
    dashes += at(image, x, y) == QColor(66, 66, 66);
  QVERIFY(dashes > 20 && dashes < c.geometry().height - 20); // dashed
  // The plot starts at column 28, so column 5 maps to a time before 0.
  c.hoverAt(5);                                              // left of the plot: no line
  QVERIFY(c.plot.hoverTime < 0);
}

void CustomPlotTest::smoothCurveNeedsThreeKnots() {
  Chart empty(false, true);
  empty.plot.setMetaInfo(60, 60, 1);
  // Columns 28, 28, 29: one 5-pixel group, one knot, no curve.
  Chart one(false, true);
  one.plot.setMetaInfo(60, 60, 1);
  for (int t : {0, 50, 100})
    one.plot.appendNewData(0, t, 30);
  // A single knot must leave the picture exactly as it is without data.
  QCOMPARE(one.render(), empty.render());
  // Three groups: a curve in the lightened colour.
  Chart three(false, true);
  three.plot.setMetaInfo(60, 60, 1);
  // 5000 ms are about 97 pixels, so each point falls into a group of its own and gives a knot.
  for (int t : {0, 5000, 10000})
    three.plot.appendNewData(0, t, 20 + t / 1000);
  const QImage image = three.render();
  const PlotGeometry g = three.geometry();
  const QRgb light = CustomPlot::seriesColor(0).lighter(150).rgb();
  int curve = 0;
  // Column 2500 ms lies midway between the first two knots, so the colour found there belongs to
  // the curve and not to a point.
  for (int y = 41; y < g.bottom(); ++y)
    curve += image.pixel(int(g.x(2500)), y) == light;
  QVERIFY(curve >= 2); // 2 pixels wide
  // The curve stops at the last point's column.
  for (int y = 41; y < g.bottom(); ++y)
    QVERIFY(image.pixel(int(g.x(10000)) + 3, y) != light);
}

void CustomPlotTest::lateFramesAreMarkedWhateverTheToggles() {
  // A frame-length chart of a 30 fps stream with one 100 ms frame and one
  // standstill of 600 ms.
  Chart c(false, false);
  c.plot.dropMarkSource = DropMarkSource::FrameLengths;
  c.plot.setMetaInfo(60, 10, 1);
  c.plot.setSeriesRate(0, 30);
  double t = 0;
  for (int k = 0; k < 900; ++k) {
    // At 30 fps a frame normally lasts 33.3 ms; frame 300 takes 100 ms and frame 600 takes 600 ms.
    const double length = k == 300 ? 100 : k == 600 ? 600 : 33.3;
    t += length;
    // `t` keeps its fraction and is cut for the chart only, so the rounding does not add up over
    // 900 frames. A frame's time is that of its end.
    c.plot.appendNewData(0, int(t), length);
  }
  // The marks come in order of time: index 0 is the late frame and index 1 the standstill, which
  // the checks below rely on.
  QCOMPARE(c.plot.dropMarks(0).size(), 2);
  const PlotGeometry g = c.geometry();
  const QColor colour = CustomPlot::seriesColor(0);
  for (bool raw : {false, true})
    for (bool smooth : {false, true}) {
      c.plot.rawButton->setChecked(raw);
      c.plot.smoothButton->setChecked(smooth);
      const QImage image = c.render();
      for (const DropMark& mark : c.plot.dropMarks(0)) {
        const DropMarkShape shape = dropMarkShape(mark, g, DropMarkSource::FrameLengths);
        QCOMPARE(at(image, shape.marker.x(), shape.marker.y()), colour);
        // The ring: amber for the late frame, red for the standstill.
        const QColor ring = at(image, shape.marker.x() - 5, shape.marker.y());
        QCOMPARE(ring, mark.standstill ? QColor(179, 38, 30) : QColor(232, 163, 23));
      }
      // The standstill's red span, where no curve lies (high in the plot).
      const DropMarkShape still = dropMarkShape(c.plot.dropMarks(0)[1], g, DropMarkSource::FrameLengths);
      const QColor shade = at(image, still.span.center().x(), PlotGeometry::top + 3);
      // The shade is tested by its lead of red over green instead of an exact colour; the
      // background has equal parts, so it alone would fail.
      QVERIFY2(shade.red() > shade.green() + 20, qPrintable(shade.name()));
    }
  // Both toggles off: the chart says so.
  c.plot.rawButton->setChecked(false);
  c.plot.smoothButton->setChecked(false);
  const QImage off = c.render();
  bool text = false;
  // One pixel of the text's grey in the middle row, within 60 pixels of the centre, is enough and
  // does not depend on the font.
  for (int x = g.left + g.width / 2 - 60; x < g.left + g.width / 2 + 60 && !text; ++x)
    text = at(off, x, PlotGeometry::top + g.height / 2) == QColor(119, 119, 119);
  QVERIFY(text);
  // A hidden source hides its marks too.
  QTest::mouseClick(c.plot.sourceButtons[0], Qt::LeftButton);
  QVERIFY(!c.plot.isSourceVisible(0));
  const QImage hidden = c.render();
  const DropMarkShape late = dropMarkShape(c.plot.dropMarks(0)[0], g, DropMarkSource::FrameLengths);
  QVERIFY(at(hidden, late.marker.x(), late.marker.y()) != colour);
}

void CustomPlotTest::fastDrawingMatchesTheReference_data() {
  QTest::addColumn<int>("sources");
  QTest::addColumn<int>("points");
  QTest::addColumn<int>("maxX");
  QTest::addColumn<bool>("band");
  QTest::addColumn<bool>("raw");
  QTest::addColumn<bool>("smooth");
  QTest::addColumn<int>("hover");
  QTest::newRow("one receiver, raw and smooth") << 1 << 120 << 60 << false << true << true << 20000;
  QTest::newRow("four receivers overlapping") << 4 << 250 << 60 << false << true << true << 31000;
  // The samples span 60 s and the axis ends at 45 s, so about a quarter of them lie past it. The
  // hover sits just inside the end.
  QTest::newRow("points beyond the axis") << 2 << 200 << 45 << false << true << true << 44990;
  QTest::newRow("smooth only") << 3 << 280 << 60 << false << false << true << 10000;
  // The samples end within the first 60 s or so of a 300 s axis, so the hover at 150 s has no data
  // near it.
  QTest::newRow("raw only, 5 minutes") << 2 << 250 << 300 << false << true << false << 150000;
  QTest::newRow("band") << 1 << 200 << 60 << true << true << true << 15000;
  QTest::newRow("two bands, raw only") << 2 << 60 << 60 << true << true << false << 40000;
}

void CustomPlotTest::fastDrawingMatchesTheReference() {
  QFETCH(int, sources);
  QFETCH(int, points);
  QFETCH(int, maxX);
  QFETCH(bool, band);
  QFETCH(bool, raw);
  QFETCH(bool, smooth);
  QFETCH(int, hover);
  Chart fast(raw, smooth), reference(raw, smooth);
  reference.plot.setReferenceDrawing(true);
  // The seed depends on the row's numbers alone, so every run of a row repeats the same data.
  std::mt19937 random(points * 31 + sources);
  std::uniform_real_distribution<double> noise(-8, 8);
  for (Chart* c : {&fast, &reference})
    c->plot.setMetaInfo(maxX, 60, sources);
  for (int s = 0; s < sources; ++s) {
    for (int k = 0; k < points; ++k) {
      // Each source is shifted by 37 ms against the one before, so their points do not share the
      // same times.
      const int time = int(k * 60000.0 / points) + 37 * s;
      // Every 50th sample drops by 45, down to -23 at the lowest, which also takes the curves
      // below the axis. The value is computed once and given to both charts; drawing the noise
      // separately for each would make them differ.
      const double value = 40 + 10 * std::sin(k / 9.0 + s) + noise(random) - (k % 50 == 7 ? 45 : 0);
      for (Chart* c : {&fast, &reference}) {
        if (band)
          c->plot.appendNewMultiData(s, time, value - 10, value + 12, value);
        else
          c->plot.appendNewData(s, time, value);
      }
    }
  }
  fast.hoverTime(hover);
  reference.hoverTime(hover);
  const QImage a = fast.render(), b = reference.render();
  // Not one pixel may differ between the two ways of drawing.
  QCOMPARE(differing(a, b), 0);
  // Repainting after more points (the digests grow) still matches.
  for (Chart* c : {&fast, &reference})
    for (int s = 0; s < sources; ++s)
      if (!band)
        c->plot.appendNewData(s, 60500 + s, 20);
  // The first rendering has already built what the fast drawing keeps between paints, so this
  // checks that it is extended correctly. The band rows add no points and just paint again.
  QCOMPARE(differing(fast.render(), reference.render()), 0);
  // A scaled screen is drawn with the painter alone.
  QCOMPARE(differing(fast.render(2), reference.render(2)), 0);
}

void CustomPlotTest::longSeriesLookTheSame() {
  // Five minutes of eight receivers at 60 fps: far more points than pixel columns.
  Chart fast(true, true), reference(true, true);
  reference.plot.setReferenceDrawing(true);
  std::mt19937 random(11);
  std::normal_distribution<double> jitter(0, 1.5);
  for (Chart* c : {&fast, &reference})
    c->plot.setMetaInfo(300, 90, 8);
  for (int s = 0; s < 8; ++s)
    for (int k = 0; k < 18000; ++k) {
      // 18000 points over 300000 ms are one every 16.67 ms; the source number shifts each series
      // by a millisecond.
      const int time = int(k * 300000.0 / 18000) + s;
      // In every 1500 samples, or 25 s, the first 30 drop to between 20 and 55 for half a second,
      // which gives steep edges amid dense jitter.
      const double value = (k % 1500 < 30 ? 20 + 5 * s : 59.94 - 2 * s) + jitter(random);
      fast.plot.appendNewData(s, time, value);
      reference.plot.appendNewData(s, time, value);
    }
  fast.hoverTime(123456);
  reference.hoverTime(123456);
  const QImage a = fast.render(), b = reference.render();
  const int total = a.width() * a.height();
  const int changed = differing(a, b);
  // Where the two differ, the other has the same colour within one pixel:
  // the line's end pixels in crowded columns, never a missing or extra curve.
  const int stray = unmatched(a, b) + unmatched(b, a);
  // Logged on success too, so a slow drift towards the limits can be seen.
  qInfo("long series: %d of %d pixels differ (%.3f %%), %d without the same colour within one pixel", changed,
        total, 100.0 * changed / total, stray);
  // At 1200 x 300 there are 360000 pixels: fewer than 3600 may differ, and fewer than 180 may lack
  // their colour nearby, counted over both directions.
  QVERIFY(changed < total / 100);
  QVERIFY(stray < total / 2000);
}

// The tests create and show widgets, so they need the QApplication this macro sets up.
QTEST_MAIN(CustomPlotTest)
#include "tst_customplot.moc"
