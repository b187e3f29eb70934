/*
 * Collects pixels in an off-screen image and blends them onto a painter in one call. begin must
 * come first, because it sets the raw pointer, stride and size that the drawing methods use.
 * Drawing replaces pixels and reports its extent to touch, which keeps one bounding rectangle;
 * flush lays down and erases just that rectangle, so the cost follows the area drawn. Shapes of
 * wide segments outlive begin and flush in a cache.
 */
#include "plotlayer.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

void PlotLayer::begin(const QSize& size) {
  if (image.size() != size) {
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialized memory, so it is cleared whole once; after that only
    // touched areas are erased.
    image.fill(0);
    // Marks the layer empty, otherwise the erase below would apply the old rectangle to an image
    // that may be smaller.
    dirtyRight = -1;
  }
  // bits() detaches a shared image, so the pointer is fetched after any reallocation and again on
  // each begin.
  bits = image.bits();
  stride = image.bytesPerLine();
  w = image.width();
  h = image.height();
  // Erases what was drawn since the last begin but never flushed.
  if (!isEmpty())
    for (int y = dirtyTop; y <= dirtyBottom; ++y)
      std::memset(bits + y * stride + dirtyLeft * 4, 0, size_t(dirtyRight - dirtyLeft + 1) * 4);
  dirtyLeft = dirtyTop = 0;
  dirtyRight = dirtyBottom = -1;
}

void PlotLayer::touch(int x0, int y0, int x1, int y1) {
  x0 = qMax(x0, 0);
  y0 = qMax(y0, 0);
  x1 = qMin(x1, w - 1);
  y1 = qMin(y1, h - 1);
  // A rectangle wholly outside is dropped. The kept one therefore lies inside the image, which the
  // memset calls in begin and flush rely on.
  if (x0 > x1 || y0 > y1)
    return;
  // The first rectangle is taken as it is; merging it with the empty state's zeros would stretch
  // it to the top left corner.
  if (isEmpty()) {
    dirtyLeft = x0;
    dirtyTop = y0;
    dirtyRight = x1;
    dirtyBottom = y1;
    return;
  }
  dirtyLeft = qMin(dirtyLeft, x0);
  dirtyTop = qMin(dirtyTop, y0);
  dirtyRight = qMax(dirtyRight, x1);
  dirtyBottom = qMax(dirtyBottom, y1);
}

void PlotLayer::fillColumns(int x0, const QVector<int>& from, const QVector<int>& to, QRgb premultiplied) {
  // begin and end are indices into the vectors that keep x0 + i inside the layer: x0 = -3 starts
  // at index 3. to must be at least as long as from.
  const int begin = qMax(0, -x0);
  const int end = qMin(int(from.size()), w - x0);
  // The rows every column covers are filled in one run each; the others
  // column by column, row by row so that the writes run along memory.
  int top = h, bottom = -1, fullTop = -1, fullBottom = h;
  // Columns covering rows 2..9 and 5..12 give top 2, bottom 12 and the shared rows 5..9. If the
  // columns share no row, fullTop exceeds fullBottom and no row is filled in one run.
  for (int i = begin; i < end; ++i) {
    top = qMin(top, from[i]);
    bottom = qMax(bottom, to[i]);
    fullTop = qMax(fullTop, from[i]);
    fullBottom = qMin(fullBottom, to[i]);
  }
  top = qMax(top, 0);
  bottom = qMin(bottom, h - 1);
  if (top > bottom)
    return;
  for (int y = top; y <= bottom; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride) + x0;
    if (y >= fullTop && y <= fullBottom) {
      std::fill(row + begin, row + end, premultiplied);
      continue;
    }
    const int* f = from.constData();
    const int* t = to.constData();
    for (int i = begin; i < end; ++i)
      if (f[i] <= y && y <= t[i])
        row[i] = premultiplied;
  }
  touch(x0 + begin, top, x0 + end - 1, bottom);
}

namespace {

// Liang-Barsky: the part of the segment inside `r`, or false.
bool clipToRect(double& x0, double& y0, double& x1, double& y1, const QRectF& r) {
  // t0 and t1 bound the visible part as fractions of the segment. From x = -12 to 8 with the left
  // edge at -2, t is -10 / -20 = 0.5, so the segment enters halfway.
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - r.left(), r.right() - x0, y0 - r.top(), r.bottom() - y0};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to this edge has no crossing; it is either wholly outside or not limited
    // by it.
    if (p[i] == 0) {
      if (q[i] < 0)
        return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1)
      return false;
  }
  // The new start waits in ax and ay because the new end is still computed from the old start.
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
  x1 = x0 + t1 * dx;
  y1 = y0 + t1 * dy;
  x0 = ax;
  y0 = ay;
  return true;
}

// floor() for coordinates already held near the layer (above -1024).
inline int pixelOf(double coordinate) {
  // A plain int() would round -0.5 up to 0; shifted, 1023.5 becomes 1023 and the result is -1.
  return int(coordinate + 1024.0) - 1024;
}

} // namespace

void PlotLayer::drawPolyline(const QVector<QPointF>& points, QRgb colour) {
  // Two pixels of margin put the cut ends outside the layer, where plot drops them.
  const QRectF bounds(-2, -2, w + 4, h + 4);
  int left = w, top = h, right = -1, bottom = -1;
  for (int k = 0; k + 1 < points.size(); ++k) {
    double x0 = points[k].x(), y0 = points[k].y(), x1 = points[k + 1].x(), y1 = points[k + 1].y();
    const bool inside = x0 >= -2 && x0 <= w + 2 && x1 >= -2 && x1 <= w + 2 && y0 >= -2 && y0 <= h + 2 &&
                        y1 >= -2 && y1 <= h + 2;
    if (!inside && !clipToRect(x0, y0, x1, y1, bounds))
      continue;
    const int px0 = pixelOf(x0), py0 = pixelOf(y0), px1 = pixelOf(x1), py1 = pixelOf(y1);
    left = std::min(left, std::min(px0, px1));
    right = std::max(right, std::max(px0, px1));
    top = std::min(top, std::min(py0, py1));
    bottom = std::max(bottom, std::max(py0, py1));
    drawLine(px0, py0, px1, py1, colour);
  }
  // If nothing was drawn, left is still w and right -1, which touch discards.
  touch(left, top, right, bottom);
}

// Integer Bresenham line with both ends drawn. From (0, 0) to (3, 1) the error starts at 3 - 1 = 2
// and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
void PlotLayer::drawLine(int x0, int y0, int x1, int y1, QRgb colour) {
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    plot(x0, y0, colour);
    if (x0 == x1 && y0 == y1)
      return;
    const int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

const QVector<QPoint>& PlotLayer::wideSegmentPixels(int dx, int dy) {
  // Going through quint32 keeps a negative dy from spreading its sign bits into the half that
  // holds dx.
  const quint64 key = (quint64(quint32(dx)) << 32) | quint32(dy);
  auto found = segmentPixels.constFind(key);
  if (found != segmentPixels.constEnd())
    return *found;
  // Drawn once with the painter on a scratch image, away from its edges.
  const int margin = 4;
  QImage scratch(std::abs(dx) + 2 * margin + 1, std::abs(dy) + 2 * margin + 1,
                 QImage::Format_ARGB32_Premultiplied);
  scratch.fill(0);
  // Puts the start where the whole segment fits: for dx = -10 it is at x = 14 and the end at 4, in
  // an image 19 wide.
  const QPoint origin(dx < 0 ? -dx + margin : margin, dy < 0 ? -dy + margin : margin);
  {
    // The inner block ends the painter before the scratch pixels are read.
    QPainter painter(&scratch);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(origin, origin + QPoint(dx, dy));
  }
  QVector<QPoint> pixels;
  for (int y = 0; y < scratch.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
    for (int x = 0; x < scratch.width(); ++x)
      if (qAlpha(row[x]))
        pixels.append(QPoint(x, y) - origin);
  }
  // The reference points into the hash and may not survive a later insertion, so callers use it at
  // once.
  return *segmentPixels.insert(key, pixels);
}

void PlotLayer::drawWideSegment(QPoint from, QPoint to, QRgb colour) {
  const QPoint d = to - from;
  // The limits keep the scratch image to 73 by 4105 pixels at most.
  if (std::abs(d.x()) > 64 || std::abs(d.y()) > 4096) {
    // A rare long segment is drawn straight into the layer.
    QPainter painter(&image);
    painter.setPen(QPen(QColor::fromRgba(colour), 2));
    painter.drawLine(from, to);
    // The 2 extra pixels cover the pen's width and its square caps.
    touch(qMin(from.x(), to.x()) - 2, qMin(from.y(), to.y()) - 2, qMax(from.x(), to.x()) + 2,
          qMax(from.y(), to.y()) + 2);
    return;
  }
  const QVector<QPoint>& pixels = wideSegmentPixels(d.x(), d.y());
  for (const QPoint& p : pixels)
    plot(from.x() + p.x(), from.y() + p.y(), colour);
  touch(qMin(from.x(), to.x()) - 2, qMin(from.y(), to.y()) - 2, qMax(from.x(), to.x()) + 2,
        qMax(from.y(), to.y()) + 2);
}

void PlotLayer::flush(QPainter& painter) {
  if (isEmpty())
    return;
  const QRect dirty(QPoint(dirtyLeft, dirtyTop), QPoint(dirtyRight, dirtyBottom));
  // Source and target share coordinates, so layer pixel (x, y) lands on the painter's (x, y).
  painter.drawImage(dirty.topLeft(), image, dirty);
  for (int y = dirtyTop; y <= dirtyBottom; ++y)
    std::memset(bits + y * stride + dirtyLeft * 4, 0, size_t(dirty.width()) * 4);
  dirtyLeft = dirtyTop = 0;
  dirtyRight = dirtyBottom = -1;
}
