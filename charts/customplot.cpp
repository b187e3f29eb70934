/*
 * Draws time series of several sources on one pair of axes, with a legend of buttons that show or
 * hide each source. initPanel() builds the legend and the two curve toggles; setMetaInfo() then
 * sets the axes and makes one empty series and one button per source, so it has to follow
 * initPanel() for buttons to appear and precede the first append. Appending stores points, raises
 * the value axis where needed and arms a timer that limits repaints. paintEvent() derives the
 * picture anew from the stored points, the toggles and the hover time, partly through a digest per
 * series and a pixel layer.
 */
#include "customplot.h"

#include "cubicspline.h"
#include "customsourcebutton.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Also the fill of the callout boxes in drawHoverMarker().
const QColor gridColour(66, 66, 66);
const QString legendCaption = QStringLiteral("RECEIVER:        ");

QFont kumbhSans(int pointSize) {
  QFont font(QStringLiteral("Kumbh Sans"));
  font.setPointSize(pointSize);
  return font;
}

// A point of a series after the time axis' end has cut its segment.
struct Segment {
  // x is a time in milliseconds and y a value; callers turn both into pixels after the cut.
  QPointF p1, p2;
};

// The segment between points k and k + 1 cut at T milliseconds: false when
// both lie beyond T; otherwise the later of them is moved back to T (its
// value kept).
bool clipSegment(QPointF p1, QPointF p2, double T, Segment& out) {
  // With T = 60000, a segment from (59900, 50) to (60100, 54) becomes one that ends at (60000,
  // 54). On false, out is left as it was.
  if (p1.x() > T && p2.x() > T)
    return false;
  if (p1.x() <= T && p2.x() > T)
    p2.setX(T);
  else if (p2.x() <= T && p1.x() > T)
    p1.setX(T);
  out = {p1, p2};
  return true;
}

// ceil() for the many row ends of a paint, held inside the painter's range.
inline int ceilPixel(double coordinate) {
  const int whole = truncPixel(coordinate);
  return whole < coordinate ? whole + 1 : whole;
}

QString calloutText(double value) {
  // Cut, not rounded, to two decimals: 59.999 shows as 59.99. The 'g' format drops trailing zeros,
  // so 60.00 shows as 60, and keeps six digits, so 12345.67 shows as 12345.7.
  return QString::number(std::trunc(value * 100) / 100, 'g', 6);
}

} // namespace

CustomPlot::CustomPlot(QWidget* parent)
    : QWidget(parent) {
  // Without tracking, move events would come only while a button is pressed, and the hover line
  // would not follow the mouse.
  setMouseTracking(true);
  for (int i = 0; i < 10; ++i)
    sourceColors.append(seriesColor(i));
  // Samples arrive hundreds of times a second during a test; the chart is
  // repainted at most once per frame of the screen.
  repaintTimer.setSingleShot(true);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double rate = screen && screen->refreshRate() > 0 ? screen->refreshRate() : 60.0;
  // A 60 Hz screen gives 16 ms. The bounds hold the interval between 4 and 50 ms whatever rate the
  // screen reports.
  repaintTimer.setInterval(qBound(4, int(1000 / rate), 50));
  connect(&repaintTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QColor CustomPlot::seriesColor(int index) {
  static const QColor table[10] = {{21, 207, 187}, {153, 0, 255},  {251, 135, 25}, {230, 51, 64},
                                   {37, 204, 85},  {26, 83, 92},   {0, 102, 255},  {230, 230, 230},
                                   {0, 0, 255},    {233, 122, 205}};
  if (index >= 0 && index < 10)
    return table[index];
  // Beyond the table: the golden angle keeps neighbouring hues apart.
  const int hue = int(std::fmod(std::max(index, 0) * 137.508, 360.0));
  // Saturation steps through 170, 200 and 230 and brightness through 230 and 190, so that hues
  // that come close again still differ. Index 10 gets hue 295, saturation 200 and brightness 230.
  return QColor::fromHsv(hue, 170 + (index % 3) * 30, 230 - (index % 2) * 40);
}

// Lays out the bar above the plot: title, legend, toggles. The plot itself is no child widget;
// paintEvent() draws it on this widget below the bar.
void CustomPlot::initPanel() {
  if (legendArea)
    return; // built once
  auto* mainLayout = new QVBoxLayout(this);
  mainLayout->setObjectName(QStringLiteral("mainLayout"));
  mainLayout->setSpacing(0);
  mainLayout->setContentsMargins(5, 5, 10, 10);

  auto* topBar = new QWidget(this);
  mainLayout->addWidget(topBar);
  topBar->setFixedHeight(30);
  auto* topLayout = new QHBoxLayout(topBar);
  topLayout->setObjectName(QStringLiteral("topLayout"));
  topLayout->setContentsMargins(25, 5, 10, 0);
  topLayout->setSpacing(4);

  auto* nameLabel = new QLabel(topBar);
  nameLabel->setObjectName(QStringLiteral("nameLabel"));
  nameLabel->setStyleSheet(QStringLiteral("#nameLabel{color:white}"));
  nameLabel->setFont(kumbhSans(8));
  nameLabel->setText(title);
  topLayout->addWidget(nameLabel);
  nameLabel->setFixedWidth(80);

  middleArea = new QWidget(topBar);
  // Its resizes reach updateLegendWidth() through eventFilter(), which is how the buttons learn
  // the room they have.
  middleArea->installEventFilter(this);
  topLayout->addWidget(middleArea);
  auto* middleLayout = new QHBoxLayout(middleArea);
  middleLayout->setObjectName(QStringLiteral("middleLayout"));
  middleLayout->setContentsMargins(0, 0, 0, 0);
  middleLayout->setSpacing(4);
  // The spacers centre the legend with what it leaves over.
  middleLayout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

  // The legend takes the middle's width before the spacers that centre it;
  // its buttons narrow to fit, and beyond that (64 buttons do not fit a row)
  // it scrolls (mouse wheel, a thin bar that shows it), never widening the chart.
  legendScroll = new QScrollArea(middleArea);
  legendScroll->setFrameShape(QFrame::NoFrame);
  legendScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  legendScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  legendScroll->setWidgetResizable(true);
  legendScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  legendScroll->setMinimumWidth(0);
  legendScroll->setStyleSheet(
      QStringLiteral("QScrollArea{background:transparent;border:none;}"
                     "QScrollBar:horizontal{height:4px;background:#303030;border:none;margin:0;}"
                     "QScrollBar::handle:horizontal{background:#777777;min-width:20px;border-radius:2px;}"
                     "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;border:none;}"
                     "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:none;}"));
  legendScroll->viewport()->setAutoFillBackground(false);
  legendScroll->viewport()->installEventFilter(this);
  middleLayout->addWidget(legendScroll, 1);

  legendArea = new QWidget;
  legendArea->setAutoFillBackground(false);
  labelLayout = new QHBoxLayout(legendArea);
  labelLayout->setObjectName(QStringLiteral("labelLayout"));
  labelLayout->setContentsMargins(0, 0, 0, 0);
  labelLayout->setSpacing(5);
  auto* recLabel = new QLabel(legendArea);
  recLabel->setObjectName(QStringLiteral("recLabel"));
  recLabel->setStyleSheet(QStringLiteral("#recLabel{color:white}"));
  recLabel->setFont(kumbhSans(8));
  recLabel->setText(legendCaption);
  // The caption has to stay the layout's first item: updateLegendWidth() takes item 0 and casts it
  // to a QLabel without a check.
  labelLayout->addWidget(recLabel);
  legendScroll->setWidget(legendArea);
  legendArea->setAutoFillBackground(false); // setWidget() turned it on

  middleLayout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  // Takes the height below the bar, which keeps the bar at the top edge.
  mainLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

  smoothButton = new QToolButton(topBar);
  smoothButton->setCheckable(true);
  // Smooth on and raw off are also what paintEvent() assumes while the buttons do not exist.
  smoothButton->setChecked(true);
  smoothButton->setStyleSheet(
      QStringLiteral("QToolButton{border-image: url(:/images/smooth-graph-OFF.png);}"
                     "QToolButton:checked{border-image: url(:/images/smooth-graph-ON.png);}"));
  rawButton = new QToolButton(topBar);
  rawButton->setCheckable(true);
  rawButton->setChecked(false);
  rawButton->setStyleSheet(
      QStringLiteral("QToolButton{border-image: url(:/images/raw-graph-OFF.png);}"
                     "QToolButton:checked{border-image: url(:/images/raw-graph-ON.png);}"));
  topLayout->addWidget(smoothButton);
  topLayout->addWidget(rawButton);
  // The toggles hold no state elsewhere; paintEvent() reads isChecked(), so a repaint is enough.
  connect(rawButton, &QToolButton::released, this, qOverload<>(&QWidget::update));
  connect(smoothButton, &QToolButton::released, this, qOverload<>(&QWidget::update));
  updateLegendWidth();
}

void CustomPlot::updateLegendWidth() {
  if (!legendScroll)
    return;
  // Where the row is too short: first the caption's trailing blanks go, then
  // the buttons narrow; what still does not fit scrolls.
  constexpr int fullWidth = 35, narrowest = 26;
  const int n = sourceButtons.size();
  auto* caption = static_cast<QLabel*>(labelLayout->itemAt(0)->widget());
  int buttonWidth = fullWidth;
  QString captionText = legendCaption;
  // Before the first resize the width is not yet that of the shown row, so the buttons keep their
  // full width until then.
  if (n > 0 && legendLaidOut) { // the middle's width is the one shown
    const QFontMetrics metrics(caption->font());
    const int spacing = n * labelLayout->spacing();
    const int width = middleArea->width();
    // In a middle 600 wide with a trimmed caption of 50, 16 buttons take 80 of spacing and leave
    // 470, so each becomes 29 wide. With 64 buttons 230 are left, 3 for each, and the lower bound
    // of 26 holds. A negative room ends at the same bound.
    if (metrics.horizontalAdvance(captionText) + spacing + n * fullWidth > width) {
      captionText = captionText.trimmed();
      const int room = width - metrics.horizontalAdvance(captionText) - spacing;
      buttonWidth = qBound(narrowest, room / n, fullWidth);
    }
  }
  caption->setText(captionText);
  for (CustomSourceButton* button : qAsConst(sourceButtons))
    button->setFixedWidth(buttonWidth);
  legendArea->adjustSize();
  // The scroll area would otherwise expand over the whole row; capped at its content, it leaves
  // the rest to the spacers on both sides.
  legendScroll->setMaximumWidth(legendArea->sizeHint().width());
}

bool CustomPlot::eventFilter(QObject* watched, QEvent* event) {
  if (watched == middleArea && event->type() == QEvent::Resize) {
    legendLaidOut = true; // a hidden widget's resizes come when it shows
    updateLegendWidth();
  }
  // middleArea is watched before legendScroll is created, hence the null test.
  if (legendScroll && watched == legendScroll->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    QScrollBar* bar = legendScroll->horizontalScrollBar();
    // A usual wheel notch of 120 moves the legend by 30 pixels. A plain vertical wheel works too,
    // since y counts when x is 0. Returning true keeps the scroll area from handling the event a
    // second time.
    bar->setValue(bar->value() - (delta.x() ? delta.x() : delta.y()) / 4);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// An index out of range gives a shared empty vector, so callers need no check. The reference
// points into sources and must not be kept across setMetaInfo(), which clears them. The three
// getters below work alike.
const QVector<QPointF>& CustomPlot::valuePoints(int source) const {
  static const QVector<QPointF> none;
  return source >= 0 && source < sources.size() ? sources[source].values : none;
}
const QVector<QPointF>& CustomPlot::avgPoints(int source) const {
  static const QVector<QPointF> none;
  return source >= 0 && source < sources.size() ? sources[source].avg : none;
}
const QVector<QPointF>& CustomPlot::minPoints(int source) const {
  static const QVector<QPointF> none;
  return source >= 0 && source < sources.size() ? sources[source].min : none;
}
const QVector<QPointF>& CustomPlot::maxPoints(int source) const {
  static const QVector<QPointF> none;
  return source >= 0 && source < sources.size() ? sources[source].max : none;
}
bool CustomPlot::isSourceVisible(int source) const {
  return source >= 0 && source < sources.size() && sources[source].visible;
}

// Makes the paint go segment by segment through the painter and take its knots straight from the
// points, without digests or layer.
void CustomPlot::setReferenceDrawing(bool on) {
  reference = on;
  update();
}

// Starts a new test: old series and buttons go, and the new series are empty and take the default
// visibility of Source.
void CustomPlot::setMetaInfo(int newMaxX, int newMaxY, int newSourceCount) {
  while (!sourceButtons.isEmpty()) {
    // Taken out of the list before it is deleted, so sourceButtons never holds a dangling pointer.
    // The button's connection to the lambda below ends with it.
    CustomSourceButton* button = sourceButtons.takeLast();
    if (labelLayout)
      labelLayout->removeWidget(button);
    delete button;
  }
  // resize() alone would keep the points of the series that remain.
  sources.clear();
  sourceCount = qBound(0, newSourceCount, maxSeriesCount);
  sources.resize(sourceCount);
  // The colour list grows but does not shrink, so a source index keeps its colour from test to
  // test.
  while (sourceColors.size() < sourceCount)
    sourceColors.append(seriesColor(sourceColors.size()));
  if (legendArea) {
    for (int i = 0; i < sourceCount; ++i) {
      auto* button = new CustomSourceButton(legendArea);
      connect(button, &CustomSourceButton::stateChanged, this, [this, i](bool state) {
        // i is captured by value; the test keeps a late signal from indexing past the current
        // series.
        if (i < sources.size())
          sources[i].visible = state;
        update();
      });
      button->setupButton(i, sourceColors[i]);
      labelLayout->addWidget(button);
      button->show(); // now, so that the legend's width below counts it
      sourceButtons.append(button);
    }
    updateLegendWidth();
  }
  maxX = newMaxX;
  maxY = newMaxY;
  // Kept so that regrowAxis() can go back to the top the caller asked for.
  startMaxY = maxY;
  hoverTime = -10000; // a new test: no callout of the last one's values
  update();
}

void CustomPlot::setSeriesRate(int index, double nominalFps) {
  if (index < 0 || index >= sources.size())
    return;
  Source& s = sources[index];
  const bool known = nominalFps > 0 && std::isfinite(nominalFps);
  // 0 stands for an unknown rate and turns the drop marks off for this series; 60 fps gives 16.67
  // ms.
  s.periodMs = known ? 1000.0 / nominalFps : 0;
  // The receiver's window holds the rate's whole part of frames; it is full
  // from that frame on.
  s.settling = known ? std::max(0, int(std::min(nominalFps, 1e6)) - 1) : 0;
  // The marks depend on the period, so those made with an earlier rate are dropped and worked out
  // again from the first sample.
  s.marks.clear();
  appendDropMarks(s.marks, s.values, 0, s.periodMs, dropMarkSource);
  // Samples stored earlier may now count as settling or cease to. At 60 fps the first 59 no longer
  // raise the axis.
  regrowAxis();
  update();
}

bool CustomPlot::hasSeriesRate(int index) const {
  return index >= 0 && index < sources.size() && sources[index].periodMs > 0;
}

const QVector<DropMark>& CustomPlot::dropMarks(int source) const {
  static const QVector<DropMark> none;
  return source >= 0 && source < sources.size() ? sources[source].marks : none;
}

// Starts from the given top and not from the current one, so that growth caused by samples that
// are now left out is undone. It walks through all stored points, which is why the append methods
// raise maxY on their own instead of calling it.
void CustomPlot::regrowAxis() {
  maxY = startMaxY;
  for (const Source& s : qAsConst(sources)) {
    for (int k = s.settling; k < s.values.size(); ++k)
      maxY = grownAxisTop(maxY, s.values[k].y());
    for (const QPointF& p : s.max)
      maxY = grownAxisTop(maxY, p.y());
  }
}

void CustomPlot::appendNewData(int testIndex, int time, double value) {
  if (testIndex < 0 || testIndex >= sources.size())
    return;
  Source& s = sources[testIndex];
  s.values.append(QPointF(time, value));
  // The size already includes the new sample, so this is the same rule as in regrowAxis(): with
  // settling at 59, the 60th sample is the first to count.
  if (s.values.size() > s.settling)
    maxY = grownAxisTop(maxY, value);
  // Examines the new sample alone; the marks of earlier ones are already in the list.
  if (s.periodMs > 0)
    appendDropMarks(s.marks, s.values, s.values.size() - 1, s.periodMs, dropMarkSource);
  requestRepaint();
}

void CustomPlot::appendNewMultiData(int testIndex, int time, double min_value, double max_value,
                                    double avg_value) {
  if (testIndex < 0 || testIndex >= sources.size())
    return;
  Source& s = sources[testIndex];
  // The k-th entries of the three lists belong to the same moment, and the drawing code pairs them
  // by index. Lists of different length therefore take no further sample.
  if (s.avg.size() != s.max.size() || s.avg.size() != s.min.size())
    return;
  s.avg.append(QPointF(time, avg_value));
  s.max.append(QPointF(time, max_value));
  s.min.append(QPointF(time, min_value));
  // The maximum alone decides, since the average and the minimum are expected to lie below it.
  maxY = grownAxisTop(maxY, max_value);
  requestRepaint();
}

void CustomPlot::setGraphLabel(int index, QString label) {
  if (index < 0 || index >= sourceButtons.size())
    return;
  sourceButtons[index]->setLabel(label);
  sourceButtons[index]->update();
  // The chart needs a repaint as well, because the callouts name their source by this label.
  update();
}

void CustomPlot::setSeriesAlert(int index, bool alert, const QString& why) {
  if (index < 0 || index >= sourceButtons.size())
    return;
  sourceButtons[index]->setAlert(alert);
  sourceButtons[index]->setToolTip(why);
}

void CustomPlot::requestRepaint() {
  // A running timer is left alone. Restarting it with each sample would put the repaint off for as
  // long as samples come faster than its interval.
  if (!repaintTimer.isActive())
    repaintTimer.start();
}

void CustomPlot::mouseMoveEvent(QMouseEvent* event) {
  hoverTime = hoverTimeAt(event->x(), width(), maxX, maxY);
  update();
}

void CustomPlot::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // A time before the axis: drawGrid() then leaves out the dashed line, and no sample with a time
  // from 0 on falls into its slot.
  hoverTime = -10000;
  update();
}

void CustomPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const PlotGeometry g = plotGeometry(width(), height(), maxX, maxY);
  drawGrid(painter, g);

  const bool raw = rawButton ? rawButton->isChecked() : false;
  // Without initPanel() there are no toggles, and the chart shows the smooth curves alone.
  const bool smooth = smoothButton ? smoothButton->isChecked() : true;
  // The layer holds one image pixel per widget pixel: a scaled screen or
  // target is drawn with the painter alone.
  layered = !reference && painter.deviceTransform().type() <= QTransform::TxTranslate &&
            painter.device()->devicePixelRatioF() == 1.0;
  if (layered)
    layer.begin(size());

  // Values above the axis (before a receiver's rate window filled) are cut
  // at its top; the lines on the plot's edges stay whole.
  painter.save();
  painter.setClipRect(QRect(g.left - 2, PlotGeometry::top, g.width + 5, g.height + 3));
  for (int i = 0; i < sources.size(); ++i)
    if (sources[i].visible)
      drawDropMarks(painter, g, sources[i], QColor()); // the standstills, behind the curves

  HoverValues hover;
  for (int i = 0; i < sources.size(); ++i) {
    // Not const, because drawing brings the series' digests up to date.
    Source& s = sources[i];
    if (!s.visible)
      continue;
    const QColor colour = sourceColors.value(i, seriesColor(i));
    if (s.values.size() >= 2 && raw) {
      // Has to come before hoverCandidate(), which asks the digest updated here whether the points
      // are in time order.
      drawRawSeries(painter, g, s.values, s.valueDigest, colour);
      const double value = hoverCandidate(s.values, s.valueDigest);
      // One callout serves the single values of all visible sources: the highest candidate wins,
      // and on a tie the earlier source. As candidates are gathered here, the smooth curve alone
      // brings no callout.
      if (value > hover.single) {
        hover.single = value;
        hover.singleSource = i;
      }
    }
    if (s.values.size() > 2 && smooth)
      drawSmoothSeries(painter, g, s.values, s.valueDigest, colour.lighter(150));
    const int n = s.avg.size();
    if (n >= 2 && s.min.size() == n && s.max.size() == n) {
      if (raw) {
        // The bands go straight to the painter. What the layer still holds has to be put down
        // first, or it would end up over them.
        if (layered)
          layer.flush(painter);
        drawBandSegments(painter, g, s, colour);
        hover.avg = std::max(hover.avg, bandHoverCandidate(s.avg));
        hover.max = std::max(hover.max, bandHoverCandidate(s.max));
        hover.min = std::max(hover.min, bandHoverCandidate(s.min));
      }
      if (n > 2 && smooth) {
        drawSmoothSeries(painter, g, s.avg, s.avgDigest, colour.lighter(150));
        drawSmoothSeries(painter, g, s.max, s.maxDigest, QColor(255, 0, 0).lighter(150));
        drawSmoothSeries(painter, g, s.min, s.minDigest, QColor(0, 0, 255).lighter(150));
      }
    }
    // Later sources paint over earlier ones.
    if (layered)
      layer.flush(painter);
  }
  // The late frames' marks, over every curve, whatever the toggles.
  for (int i = 0; i < sources.size(); ++i)
    if (sources[i].visible)
      drawDropMarks(painter, g, sources[i], sourceColors.value(i, seriesColor(i)));
  // Ends the clipping, since callout boxes may reach beyond the plot.
  painter.restore();
  if (!raw && !smooth)
    drawCurvesOffNotice(painter, g);
  drawCallouts(painter, g, hover);
}

void CustomPlot::drawDropMarks(QPainter& painter, const PlotGeometry& g, const Source& s,
                               const QColor& colour) {
  // Without a colour: the red spans of the standstills. With it: the marks
  // at the late frames' lengths, filled in the source's colour and ringed
  // amber (late) or red (a standstill), as the report shades them.
  static const QColor standstillRed(179, 38, 30), lateAmber(232, 163, 23);
  // maxX is in seconds, the marks' times in milliseconds: 60 gives 60000.
  const double T = maxX * 1000;
  for (const DropMark& mark : s.marks) {
    // Relies on the marks being in time order; the first one beyond the axis ends the loop.
    if (mark.startMs > T)
      break;
    const DropMarkShape shape = dropMarkShape(mark, g, dropMarkSource);
    if (!colour.isValid()) {
      if (!shape.span.isEmpty())
        painter.fillRect(shape.span, QColor(179, 38, 30, 90));
      continue;
    }
    // A frame that starts before the axis' end and arrives after it can still have its red span,
    // but gets no marker.
    if (!shape.hasMarker || mark.endMs > T)
      continue;
    const QPoint c = shape.marker;
    QPolygon diamond;
    if (shape.above) // beyond the axis' top: a wedge pointing up
      diamond << QPoint(c.x(), c.y()) << QPoint(c.x() + 5, c.y() + 8) << QPoint(c.x() - 5, c.y() + 8);
    else
      diamond << QPoint(c.x(), c.y() - 5) << QPoint(c.x() + 5, c.y()) << QPoint(c.x(), c.y() + 5)
              << QPoint(c.x() - 5, c.y());
    painter.setPen(QPen(mark.standstill ? standstillRed : lateAmber, 2));
    painter.setBrush(colour);
    painter.drawPolygon(diamond);
  }
}

void CustomPlot::drawCurvesOffNotice(QPainter& painter, const PlotGeometry& g) {
  QFont font = kumbhSans(10);
  painter.setFont(font);
  painter.setPen(QColor(119, 119, 119));
  painter.drawText(QRect(g.left, PlotGeometry::top, g.width, g.height), Qt::AlignCenter,
                   QStringLiteral("Smooth and raw curves are off"));
}

// Draws the lines and labels of both axes and, while the mouse is over the time range, the dashed
// line at the hover time.
void CustomPlot::drawGrid(QPainter& painter, const PlotGeometry& g) {
  QFont font = kumbhSans(8);
  font.setWeight(QFont::Normal);
  painter.setFont(font);
  painter.setPen(gridColour);
  const int stepX = tickStep(maxX, xTickCount);
  const int stepY = tickStep(maxY, yTickCount);
  // A tick count the window never sets cannot stall the paint.
  const double xTicks = std::min(xTickCount, 1000.0);
  const double yTicks = std::min(yTickCount, 1000.0);
  for (int i = 0; i < xTicks; ++i) {
    // Multiplied as 64-bit numbers, so that a large step cannot overflow an int.
    const qint64 time = qint64(i) * stepX;
    const int x = truncPixel(g.x(time * 1000.0));
    painter.drawLine(x, PlotGeometry::top, x, g.bottom());
    if (i > 0)
      painter.drawText(QPoint(truncPixel(g.x(time * 1000.0) - 15), g.height + 55), QString::number(time));
  }
  for (int j = 0; j < yTicks; ++j) {
    const qint64 value = qint64(j) * stepY;
    const double y = g.y(double(value));
    painter.drawLine(g.left, truncPixel(y), g.right(), truncPixel(y));
    // The label's box is right-aligned and its width follows the digit count: three digits give 32
    // pixels.
    painter.drawText(QRect(0, truncPixel(y - 5), 9 * g.digits + 5, 15), Qt::AlignRight | Qt::AlignTop,
                     QString::number(value));
  }
  if (hoverTime >= 0 && hoverTime <= maxX * 1000) {
    const int x = truncPixel(g.x(hoverTime));
    painter.setPen(QPen(gridColour, 1, Qt::DashLine));
    painter.drawLine(x, PlotGeometry::top, x, g.bottom());
  }
}

// Fills the area under the raw samples and draws the line over it. There are three ways: segment
// by segment for reference drawing or points out of order, through the layer for many points, and
// in a few painter calls for the rest. Each cuts the series at the axis' end as clipSegment()
// does.
void CustomPlot::drawRawSeries(QPainter& painter, const PlotGeometry& g, const QVector<QPointF>& points,
                               SeriesDigest& digest, const QColor& colour) {
  const double T = maxX * 1000;
  QColor fill = colour;
  fill.setAlpha(50);
  const int n = points.size();
  if (!reference)
    digest.update(points, g, maxX);
  if (reference || !digest.isOrdered()) {
    // One polygon and one line per segment.
    for (int k = 0; k + 1 < n; ++k) {
      Segment s;
      if (!clipSegment(points[k], points[k + 1], T, s))
        continue;
      const QPointF a(g.x(s.p1.x()), g.y(s.p1.y())), b(g.x(s.p2.x()), g.y(s.p2.y()));
      const QPointF quad[4] = {a, b, QPointF(b.x(), g.bottom()), QPointF(a.x(), g.bottom())};
      painter.setPen(QPen(QColor(255, 255, 255, 0)));
      painter.setBrush(fill);
      painter.drawPolygon(quad, 4, Qt::OddEvenFill);
      painter.setPen(QPen(colour, 1));
      painter.drawLine(a, b);
    }
    return;
  }
  // From here on the points are known to be in time order, so one index separates those within the
  // axis from those beyond it.
  const int inRange = digest.firstBeyond() < 0 ? n : digest.firstBeyond();
  if (inRange == 0)
    return;
  // More than one point per four pixels counts as many: in a plot 800 wide, from 201 points on.
  if (layered && inRange > g.width / 4) {
    drawRawSeriesInLayer(g, points, digest, colour);
    return;
  }
  // Few points (or a scaled screen): the same segments in three calls. The
  // segments' quadrilaterals share their upright edges, so their union is one
  // polygon; it is cut into pieces because the painter's cost for one polygon
  // grows faster than its corners.
  QPolygonF line;
  // Many points but no layer: the digest's reduced set stands in for the full series, which bounds
  // the painter's work.
  if (inRange > g.width / 4) {
    for (const QPointF& p : digest.drawnPoints())
      line.append(QPointF(g.x(p.x()), g.y(p.y())));
  } else {
    line.reserve(inRange + 1);
    for (int k = 0; k < inRange; ++k)
      line.append(QPointF(g.x(points[k].x()), g.y(points[k].y())));
  }
  // The first point beyond the axis is moved back to T with its value kept, so the line reaches
  // the right edge.
  if (inRange < n)
    line.append(QPointF(g.x(T), g.y(points[inRange].y())));
  if (line.size() < 2)
    return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  constexpr int piece = 128;
  for (int start = 0; start + 1 < line.size(); start += piece) {
    // The last corner of a piece is the first of the next, so no gap opens between them. 300
    // points give the pieces 0 to 128, 128 to 256 and 256 to 299.
    const int end = std::min(start + piece, int(line.size()) - 1);
    QPolygonF polygon;
    polygon.reserve(end - start + 3);
    for (int k = start; k <= end; ++k)
      polygon.append(line[k]);
    polygon.append(QPointF(line[end].x(), g.bottom()));
    polygon.append(QPointF(line[start].x(), g.bottom()));
    painter.drawPolygon(polygon, Qt::OddEvenFill);
  }
  QVector<QLineF> lines;
  lines.reserve(line.size() - 1);
  for (int k = 0; k + 1 < line.size(); ++k)
    lines.append(QLineF(line[k], line[k + 1]));
  painter.setPen(QPen(colour, 1));
  painter.drawLines(lines);
}

// Draws the series into the pixel layer instead of the painter. The fill is set once per pixel
// column, so the translucent colour does not add up where segments meet. It expects points in time
// order and an up-to-date digest, both of which drawRawSeries() has seen to.
void CustomPlot::drawRawSeriesInLayer(const PlotGeometry& g, const QVector<QPointF>& points,
                                      const SeriesDigest& digest, const QColor& colour) {
  QVector<QPointF> built = digest.drawnPoints();
  for (QPointF& p : built)
    p = QPointF(g.x(p.x()), g.y(p.y()));
  const int beyond = digest.firstBeyond();
  // 0 cannot occur here, since drawRawSeries() returns when the first point is already beyond the
  // axis; -1 means that none is.
  if (beyond > 0)
    built.append(QPointF(g.x(maxX * 1000), g.y(points[beyond].y())));
  const QVector<QPointF>& line = built;
  const int n = line.size();
  if (n < 2)
    return;

  // The area under the line: in each pixel column, from the line at the
  // column's centre to the bottom of the plot.
  const int first = std::max(-1, int(std::ceil(line.first().x() - 0.5)));
  // A column counts when its centre lies at or right of the line's start and left of its end. A
  // line from x = 30 to x = 34 covers the columns 30 to 33.
  const int last = std::min(width(), int(std::ceil(line.last().x() - 0.5)) - 1);
  if (first <= last) {
    // The pair 0 and -1 is an empty range, which stays in place for columns that the loop skips.
    QVector<int> from(last - first + 1, 0), to(last - first + 1, -1);
    const double bottom = g.bottom();
    int k = 0;
    for (int c = first; c <= last; ++c) {
      const double centre = c + 0.5;
      // k moves forward only, so the whole fill takes one pass over points and columns. This works
      // because x does not decrease along the line.
      while (k + 2 < n && line[k + 1].x() <= centre)
        ++k;
      const QPointF& a = line[k];
      const QPointF& b = line[k + 1];
      // Also leaves out segments of zero width, which would divide by zero below.
      if (!(centre >= a.x() && centre < b.x()))
        continue;
      const double y = a.y() + (centre - a.x()) * (b.y() - a.y()) / (b.x() - a.x());
      // Sorted, because a value below the axis puts y under the bottom edge.
      const double lo = std::min(y, bottom), hi = std::max(y, bottom);
      from[c - first] = ceilPixel(lo - 0.5);
      // Rows follow the same rule of centres as columns: from y = 50.2 to a bottom at 100, the
      // rows 50 to 99 are filled.
      to[c - first] = ceilPixel(hi - 0.5) - 1;
    }
    QColor fill = colour;
    fill.setAlpha(50);
    // fillColumns() is handed a premultiplied colour, drawPolyline() below a plain one.
    layer.fillColumns(first, from, to, qPremultiply(fill.rgba()));
  }
  layer.drawPolyline(line, colour.rgba());
}

void CustomPlot::drawBandSegments(QPainter& painter, const PlotGeometry& g, const Source& s,
                                  const QColor& colour) {
  // Bands come from the analysis tool at about one sample a second: they are
  // drawn segment by segment, as described.
  const double T = maxX * 1000;
  QColor fill = colour;
  fill.setAlpha(50);
  const QPen avgPen(colour, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  const QPen maxPen(QColor(255, 0, 0), 1);
  const QPen minPen(QColor(0, 0, 255), 1);
  const QPen outline(QColor(255, 255, 255, 0));
  const auto px = [&g](const QPointF& p) { return QPointF(g.x(p.x()), g.y(p.y())); };
  for (int k = 0; k + 1 < s.avg.size(); ++k) {
    Segment avg, min, max;
    // The three lists share their times, so the three cuts agree. The single | runs each of them
    // whatever the others return.
    if (!clipSegment(s.avg[k], s.avg[k + 1], T, avg) | !clipSegment(s.min[k], s.min[k + 1], T, min) |
        !clipSegment(s.max[k], s.max[k + 1], T, max))
      continue;
    const QPointF avgA = px(avg.p1), avgB = px(avg.p2), minA = px(min.p1), minB = px(min.p2),
                  maxA = px(max.p1), maxB = px(max.p2);
    painter.setPen(outline);
    painter.setBrush(fill);
    // The corners go forward along the average and back along the maximum, so the outline does not
    // cross itself; the lower band does the same with the minimum.
    const QPointF upper[4] = {avgA, avgB, maxB, maxA};
    painter.drawPolygon(upper, 4, Qt::OddEvenFill);
    const QPointF lower[4] = {avgA, avgB, minB, minA};
    painter.drawPolygon(lower, 4, Qt::OddEvenFill);
    painter.setPen(avgPen);
    painter.drawLine(avgA, avgB);
    painter.setPen(maxPen);
    painter.drawLine(maxA, maxB);
    painter.setPen(minPen);
    painter.drawLine(minA, minB);
  }
}

// Draws a spline through knots that thin out the series, one short piece per pixel column. Knots
// and spline are in pixels, so the curve can be evaluated directly at a column's x.
void CustomPlot::drawSmoothSeries(QPainter& painter, const PlotGeometry& g, const QVector<QPointF>& points,
                                  SeriesDigest& digest, const QColor& colour) {
  QVector<QPointF> knots;
  if (reference) {
    knots = smoothingKnots(points, g, maxX);
  } else {
    digest.update(points, g, maxX);
    knots = digest.knots(g);
  }
  // With two knots the spline would be a mere straight line.
  if (knots.size() <= 2)
    return;
  QVector<double> xs(knots.size()), ys(knots.size());
  for (int i = 0; i < knots.size(); ++i) {
    xs[i] = knots[i].x();
    ys[i] = knots[i].y();
  }
  const CubicSpline spline(xs, ys);
  if (!spline.isValid())
    return; // knots out of order: the points were not appended in time order

  const double x0 = g.x(points.first().x());
  const int last = truncPixel(g.x(points.last().x()) + 1);
  const double top = PlotGeometry::top, bottom = g.bottom();
  // Pieces with an end above or below the plot are left out, not cut, so a curve that overshoots
  // the plot shows a gap there.
  const auto inside = [&](double v) { return v >= top && v <= bottom; };
  const QPen pen(colour, 2);
  const QRgb opaque = colour.rgba();
  // Sends each piece to the layer or to the painter, so the loop below need not know which one is
  // in use.
  const auto segment = [&](QPoint from, QPoint to) {
    if (layered)
      layer.drawWideSegment(from, to, opaque);
    else {
      painter.setPen(pen);
      painter.drawLine(from, to);
    }
  };
  bool first = true;
  double previous = 0;
  const int end = std::min(last, g.right() + 2);
  for (int x = g.left; x < end; ++x) {
    const double value = spline(x);
    if (x > g.right())
      break;
    // Nothing is drawn until the column before x lies right of the first point. With x0 = 30.4 the
    // first piece ends at x = 32 and starts at x0 itself; from then on each piece joins two
    // neighbouring columns.
    if (x - 1 > x0) {
      if (first) {
        const double start = spline(x0);
        if (inside(value) && inside(start))
          segment(QPoint(truncPixel(x0), truncPixel(start)), QPoint(x, truncPixel(value)));
        first = false;
      } else if (inside(previous) && inside(value)) {
        segment(QPoint(x - 1, truncPixel(previous)), QPoint(x, truncPixel(value)));
      }
    }
    // Stored for skipped columns as well, so the next piece starts from the true neighbour.
    previous = value;
  }
}

double CustomPlot::hoverCandidate(const QVector<QPointF>& points, const SeriesDigest& digest) const {
  // The value of the point nearest the hover time within its 100 ms slot, the
  // first such point winning a tie; -1 when there is none.
  const double T = maxX * 1000;
  const int n = points.size();
  // A hover time of 12345 gives slot 123, that is 12300 to 12399 ms.
  const int slot = hoverTime / 100;
  double best = 100000000;
  double value = -1;
  const auto consider = [&](const QPointF& p) {
    // The strict comparison lets the first of two equally near points win.
    if (int(p.x() / 100) == slot && std::abs(p.x() - hoverTime) < best) {
      best = int(std::abs(p.x() - hoverTime));
      value = p.y();
    }
  };
  if (reference || !digest.isOrdered()) {
    for (int k = 0; k + 1 < n; ++k) {
      Segment s;
      if (!clipSegment(points[k], points[k + 1], T, s))
        continue;
      consider(s.p1);
      // The start points cover every point but the last, which is added here.
      if (k == n - 2)
        consider(s.p2);
    }
    return value;
  }
  // In time order the candidates of the slot are found by halving: every
  // point but the last that lies within the axis, then the last one (moved
  // back to the axis' end when it lies beyond).
  const double lo = (slot > 0 ? 100.0 * slot : 100.0 * slot - 99) - 1;
  // The range may be a little too wide, because consider() tests the slot exactly. Slot 123
  // searches from 12299 to 12400. Integer division cuts towards zero, so slot 0 reaches down to
  // -99 and the search starts at -100.
  const double hi = slot < 0 ? 100.0 * slot : 100.0 * slot + 99;
  auto it = std::lower_bound(points.begin(), points.begin() + (n - 1), lo,
                             [](const QPointF& p, double t) { return p.x() < t; });
  for (; it != points.begin() + (n - 1) && it->x() <= hi + 1; ++it)
    if (it->x() <= T)
      consider(*it);
  // When the last but one point is beyond the axis, so is the whole last segment, and its end is
  // no candidate. This needs at least two points, which paintEvent() checks before the call.
  if (points[n - 2].x() <= T) {
    QPointF lastPoint = points[n - 1];
    if (lastPoint.x() > T)
      lastPoint.setX(T);
    consider(lastPoint);
  }
  return value;
}

double CustomPlot::bandHoverCandidate(const QVector<QPointF>& points) const {
  // A band comes about once a second: the point nearest the hover time, if
  // it lies within the band's own spacing of it.
  const int n = points.size();
  if (n < 2 || hoverTime < 0)
    return -1;
  // The mean distance between samples: 61 points from 0 to 60000 ms give 1000 ms. A hover time of
  // 12400 then accepts the point at 12000.
  const double spacing = (points.last().x() - points.first().x()) / (n - 1);
  const int k = nearestPoint(points, hoverTime);
  if (k < 0 || points[k].x() > maxX * 1000 || std::abs(points[k].x() - hoverTime) > spacing)
    return -1;
  return points[k].y();
}

// Without a legend button the source goes by its number counted from one: index 0 gives "1".
QString CustomPlot::sourceLabel(int index) const {
  return index >= 0 && index < sourceButtons.size() ? sourceButtons[index]->label()
                                                    : QString::number(index + 1);
}

void CustomPlot::drawCallouts(QPainter& painter, const PlotGeometry& g, const HoverValues& hover) {
  // The markers sit at the mouse's time, on the dashed line, and not at the time of the sample
  // whose value they show.
  const int x = truncPixel(g.x(hoverTime));
  // 0 gets no callout, just like the -1 that stands for no point found.
  if (hover.single > 0) {
    const double y = g.y(hover.single);
    // The box above reaches 46 pixels up, so near the top edge it goes below the point instead.
    drawHoverMarker(painter, x, truncPixel(y), calloutText(hover.single), y > 90 ? 1 : 2,
                    sourceLabel(hover.singleSource),
                    sourceColors.value(hover.singleSource, seriesColor(hover.singleSource)));
  }
  // The average's box stands beside its point, which leaves the places above and below to the
  // maximum and the minimum. It stands on the left, and on the right where the value axis is too
  // near.
  if (hover.avg > 0)
    drawHoverMarker(painter, x, truncPixel(g.y(hover.avg)), calloutText(hover.avg),
                    g.x(hoverTime) <= 9 * g.digits + 60 ? 4 : 3);
  if (hover.max > 0)
    drawHoverMarker(painter, x, truncPixel(g.y(hover.max)), calloutText(hover.max), 1);
  if (hover.min > 0) {
    // Below the point, except at the bottom of the plot, where the box would run out of it.
    const double y = g.y(hover.min);
    drawHoverMarker(painter, x, truncPixel(y), calloutText(hover.min), y >= g.height - 10 ? 1 : 2);
  }
}

void CustomPlot::drawHoverMarker(QPainter& painter, int x, int y, QString text, int direction) {
  drawHoverMarker(painter, x, y, text, direction, QString(), QColor());
}

// Draws a dot at (x, y) and a box whose arrow points to it: direction 1 puts the box above, 2
// below, 3 left and 4 right. Any other value leaves the dot alone. An empty label gives the plain
// box without name and disc.
void CustomPlot::drawHoverMarker(QPainter& painter, int x, int y, QString text, int direction,
                                 const QString& label, const QColor& colour) {
  painter.setPen(gridColour);
  painter.setBrush(QColor(230, 230, 230));
  painter.drawEllipse(QRect(x - 4, y - 4, 8, 8));
  if (direction < 1 || direction > 4)
    return;
  const QFont font = kumbhSans(12);
  // The box is 60 x 30; naming a source widens it by the label and its disc.
  const QFont labelFont = kumbhSans(8);
  // The 18 pixels hold the disc and its gaps. A label 40 wide with a text 30 wide gives 58 + 30 +
  // 18 = 106, which is more than the minimum of 60.
  const int nameWidth = label.isEmpty() ? 0 : QFontMetrics(labelFont).horizontalAdvance(label) + 18;
  const int textWidth = QFontMetrics(font).horizontalAdvance(text);
  const int w = std::max(60, nameWidth + textWidth + (label.isEmpty() ? 0 : 18));
  // The right edge is worked out as x - half + w, so an odd width loses no pixel: 61 reaches from
  // x - 30 to x + 31.
  const int half = w / 2;
  QPolygon polygon;
  QRect box;
  switch (direction) {
  case 1:
    // The arrow's tip stays 10 pixels off the point, clear of the dot, and is repeated at the end
    // to close the outline.
    polygon << QPoint(x, y - 10) << QPoint(x - 6, y - 16) << QPoint(x - half, y - 16)
            << QPoint(x - half, y - 46) << QPoint(x - half + w, y - 46) << QPoint(x - half + w, y - 16)
            << QPoint(x + 6, y - 16) << QPoint(x, y - 10);
    box = QRect(x - half, y - 46, w, 30);
    break;
  case 2:
    polygon << QPoint(x, y + 10) << QPoint(x - 6, y + 16) << QPoint(x - half, y + 16)
            << QPoint(x - half, y + 46) << QPoint(x - half + w, y + 46) << QPoint(x - half + w, y + 16)
            << QPoint(x + 6, y + 16) << QPoint(x, y + 10);
    box = QRect(x - half, y + 16, w, 30);
    break;
  case 3:
    polygon << QPoint(x - 10, y) << QPoint(x - 16, y - 6) << QPoint(x - 16, y - 15)
            << QPoint(x - 16 - w, y - 15) << QPoint(x - 16 - w, y + 15) << QPoint(x - 16, y + 15)
            << QPoint(x - 16, y + 6) << QPoint(x - 10, y);
    box = QRect(x - 16 - w, y - 15, w, 30);
    break;
  // Only 4 arrives here, as other values have returned above.
  default:
    polygon << QPoint(x + 10, y) << QPoint(x + 16, y - 6) << QPoint(x + 16, y - 15)
            << QPoint(x + 16 + w, y - 15) << QPoint(x + 16 + w, y + 15) << QPoint(x + 16, y + 15)
            << QPoint(x + 16, y + 6) << QPoint(x + 10, y);
    box = QRect(x + 16, y - 15, w, 30);
    break;
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(gridColour);
  painter.drawPolygon(polygon, Qt::OddEvenFill);
  QRect textBox = box;
  if (!label.isEmpty()) {
    // As the legend button: the label, then a disc in the source's colour.
    const QRect name(box.left() + 6, box.top(), nameWidth, box.height());
    painter.setFont(labelFont);
    painter.setPen(Qt::white);
    painter.drawText(QRect(name.left(), name.top(), nameWidth - 16, name.height()), Qt::AlignCenter, label);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 120));
    painter.drawEllipse(QRect(name.right() - 13, box.center().y() - 6, 12, 12));
    // The value is centred in the part right of the disc, not in the whole box, where it could run
    // into the label.
    textBox.setLeft(name.right() + 6);
    textBox.setRight(box.right() - 6);
  }
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(textBox, Qt::AlignCenter, text);
}
