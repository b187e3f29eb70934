#pragma once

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

  // Builds the header; once, after `title` is set and before setMetaInfo().
  void initPanel();
  // The hover point and, for direction 1 (above), 2 (below), 3 (left) or 4
  // (right), a callout box with `text`.
  void drawHoverMarker(QPainter& painter, int x, int y, QString text, int direction);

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

public slots:
  void setMetaInfo(int maxX, int maxY, int sourceCount);
  void appendNewData(int testIndex, int time, double value);
  void appendNewMultiData(int testIndex, int time, double min_value, double max_value, double avg_value);
  void setGraphLabel(int index, QString label);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Source {
    QVector<QPointF> values, avg, min, max;
    SeriesDigest valueDigest, avgDigest, minDigest, maxDigest;
    bool visible = true;
  };
  struct HoverValues {
    double single = 0, avg = 0, max = 0, min = 0;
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
  void drawCallouts(QPainter& painter, const PlotGeometry& g, const HoverValues& hover);
  void updateLegendWidth();

  QVector<Source> sources;
  QWidget* legendArea = nullptr;
  QHBoxLayout* labelLayout = nullptr;
  QScrollArea* legendScroll = nullptr;
  bool reference = false;
  bool layered = false; // this paint draws its curves through the layer
  PlotLayer layer;
  QTimer repaintTimer;
};
