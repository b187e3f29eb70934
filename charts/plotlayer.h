#pragma once

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QVector>

class QPainter;

// A transparent image the size of the chart into which one source's curves
// are drawn pixel by pixel, then laid over the widget in one step. A source's
// fills never overlap each other and its lines are opaque, so the result on
// the widget is the one the painter gives when it draws the same pixels one
// primitive after another.
class PlotLayer {
public:
  // Makes the layer `size` large and empty.
  void begin(const QSize& size);
  bool isEmpty() const { return dirtyRight < dirtyLeft; }

  // Columns x0 .. x0 + n - 1: rows from[i] .. to[i] (inclusive) take the
  // translucent colour (premultiplied); rows outside the layer are skipped.
  void fillColumns(int x0, const QVector<int>& from, const QVector<int>& to, QRgb premultiplied);
  // 1-pixel lines between the points, each from the pixel holding one end to
  // the pixel holding the other.
  void drawPolyline(const QVector<QPointF>& points, QRgb colour);
  // The 2-pixel, square-capped segment between two integer points exactly as
  // the painter rasterizes it (its pixels are taken from the painter once per
  // shape and kept).
  void drawWideSegment(QPoint from, QPoint to, QRgb colour);

  // Lays the drawn pixels over `painter`'s device and empties the layer.
  void flush(QPainter& painter);

private:
  void plot(int x, int y, QRgb colour) {
    if (unsigned(x) < unsigned(w) && unsigned(y) < unsigned(h))
      reinterpret_cast<QRgb*>(bits + y * stride)[x] = colour;
  }
  // Grows the touched area by the rectangle (x0, y0) .. (x1, y1), clipped to the layer.
  void touch(int x0, int y0, int x1, int y1);
  void drawLine(int x0, int y0, int x1, int y1, QRgb colour);
  const QVector<QPoint>& wideSegmentPixels(int dx, int dy);

  QImage image;
  uchar* bits = nullptr;
  int stride = 0;
  int w = 0, h = 0;
  int dirtyLeft = 0, dirtyTop = 0, dirtyRight = -1, dirtyBottom = -1;
  QHash<quint64, QVector<QPoint>> segmentPixels;
};
