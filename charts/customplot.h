#pragma once

#include "dropmarks.h"
#include "plotlayer.h"
#include "seriesdigest.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QTimer>
#include <QVector>
#include <QWidget>

class CustomSourceButton;
class QHBoxLayout;
class QScrollArea;
class QToolButton;

// The window's time-series chart: up to maxSeriesCount sources, each a single
// series or a band of minimum, maximum and average, over a fixed time window,
// with a header of title, legend buttons and smooth/raw toggles. It paints
// itself. Every paint takes the axes, the spline and the hover values afresh
// from the stored points; the smoothing buckets and the drawing's per-column
// digests are kept up to date as points arrive (SeriesDigest), so that a
// paint costs the same after one minute or five.
class CustomPlot : public QWidget {
  Q_OBJECT
public:
  // The most sources one chart shows; the window refuses tests with more.
  static constexpr int maxSeriesCount = 64;

  explicit CustomPlot(QWidget* parent = nullptr);

  // Written by the window before initPanel().
  QString title;
  double maxX = 60.0;
  double maxY = 60.0;
  double xTickCount = 7.0;
  double yTickCount = 7.0;
  int sourceCount = 0;
  int hoverTime = -10000; // ms under the mouse; negative: none
  QList<QColor> sourceColors;
  QList<CustomSourceButton*> sourceButtons;
  QToolButton* smoothButton = nullptr;
  QToolButton* rawButton = nullptr;
  // What the values are, for the marks of late frames (see dropmarks.h).
  DropMarkSource dropMarkSource = DropMarkSource::Arrivals;

  // Builds the header; once, after `title` is set and before setMetaInfo().
  void initPanel();
  // The hover point and, for direction 1 (above), 2 (below), 3 (left) or 4
  // (right), a callout box with `text`; with a label, the box names the
  // source as its legend button does (a disc in its colour) before the text.
  void drawHoverMarker(QPainter& painter, int x, int y, QString text, int direction);
  void drawHoverMarker(QPainter& painter, int x, int y, QString text, int direction, const QString& label,
                       const QColor& colour);

  // The source's nominal frame rate (0: unknown). Its first points, taken
  // before a receiver's rate window has filled (the rate's whole part), do
  // not grow the value axis; they are drawn clipped. Its late frames are
  // marked by the rate's frame period.
  void setSeriesRate(int index, double nominalFps);
  bool hasSeriesRate(int index) const;
  const QVector<DropMark>& dropMarks(int source) const;

  // Colour of source `index`: the ten-entry table, then hues turned further.
  static QColor seriesColor(int index);

  const QVector<QPointF>& valuePoints(int source) const;
  const QVector<QPointF>& avgPoints(int source) const;
  const QVector<QPointF>& minPoints(int source) const;
  const QVector<QPointF>& maxPoints(int source) const;
  bool isSourceVisible(int source) const;

  // Draws every segment as its own polygon and line, as the chart was first
  // described: slow, kept to compare the fast drawing against.
  void setReferenceDrawing(bool on);

  // Marks a source's legend button in the error colour (its receiver has
  // fallen short; why, as its tooltip), or no longer.
  void setSeriesAlert(int index, bool alert, const QString& why);

public slots:
  void setMetaInfo(int maxX, int maxY, int sourceCount);
  void appendNewData(int testIndex, int time, double value);
  void appendNewMultiData(int testIndex, int time, double min_value, double max_value, double avg_value);
  void setGraphLabel(int index, QString label);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Source {
    QVector<QPointF> values, avg, min, max;
    SeriesDigest valueDigest, avgDigest, minDigest, maxDigest;
    bool visible = true;
    double periodMs = 0; // 0: rate unknown
    int settling = 0;    // leading points that do not grow the axis
    QVector<DropMark> marks;
  };
  struct HoverValues {
    double single = 0, avg = 0, max = 0, min = 0;
    int singleSource = -1; // whose the single value is
  };

  void requestRepaint();
  void drawGrid(QPainter& painter, const PlotGeometry& g);
  void drawRawSeries(QPainter& painter, const PlotGeometry& g, const QVector<QPointF>& points,
                     SeriesDigest& digest, const QColor& colour);
  void drawRawSeriesInLayer(const PlotGeometry& g, const QVector<QPointF>& points, const SeriesDigest& digest,
                            const QColor& colour);
  void drawBandSegments(QPainter& painter, const PlotGeometry& g, const Source& s, const QColor& colour);
  void drawSmoothSeries(QPainter& painter, const PlotGeometry& g, const QVector<QPointF>& points,
                        SeriesDigest& digest, const QColor& colour);
  double hoverCandidate(const QVector<QPointF>& points, const SeriesDigest& digest) const;
  double bandHoverCandidate(const QVector<QPointF>& points) const;
  void drawCallouts(QPainter& painter, const PlotGeometry& g, const HoverValues& hover);
  void drawDropMarks(QPainter& painter, const PlotGeometry& g, const Source& s, const QColor& colour);
  void drawCurvesOffNotice(QPainter& painter, const PlotGeometry& g);
  // The value axis as the test's start set it, grown by every point that counts.
  void regrowAxis();
  void updateLegendWidth();
  QString sourceLabel(int index) const;

  QVector<Source> sources;
  double startMaxY = 60.0; // as setMetaInfo set it
  QWidget* middleArea = nullptr;
  QWidget* legendArea = nullptr;
  QHBoxLayout* labelLayout = nullptr;
  QScrollArea* legendScroll = nullptr;
  bool legendLaidOut = false;
  bool reference = false;
  bool layered = false; // this paint draws its curves through the layer
  PlotLayer layer;
  QTimer repaintTimer;
};
