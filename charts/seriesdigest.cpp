/*
 * Reduces a growing series to what a paint needs, reading each point once. update feeds new points
 * to add, which extends the last smoothing bucket and the last half-pixel column or opens new
 * ones. drawnPoints and knots then read only these summaries. Values are stored unscaled, so a
 * change of height or value axis needs no rebuild.
 */
#include "seriesdigest.h"

#include <cmath>

void SeriesDigest::update(const QVector<QPointF>& points, const PlotGeometry& g, double maxX) {
  const Layout now{g.left, g.width, maxX};
  // The address tells one series from another and is only compared, never read through.
  if (!(now == layout) || points.size() < seen || source != &points) {
    layout = now;
    seen = 0;
    ordered = true;
    beyond = -1;
    pixelColumns.clear();
    buckets.clear();
    source = &points;
  }
  geometry = g;
  for (; seen < points.size(); ++seen)
    add(points[seen], seen);
}

void SeriesDigest::add(const QPointF& p, int index) {
  const double t = p.x();
  const double v = p.y();
  // Stays false until a rebuild. Buckets are still filled for an unordered series, columns are
  // not.
  if (index > 0 && t < lastTime)
    ordered = false;
  lastTime = t;

  // Smoothing bucket: a point joins the open bucket while its column stays in
  // the same 5-pixel group as the bucket's key.
  const int col = truncPixel(geometry.x(t));
  // Columns 40 to 44 share group 8; 45 opens a new bucket.
  if (buckets.isEmpty() || col / 5 != buckets.last().key / 5)
    buckets.append({col, v, 1});
  else {
    buckets.last().sum += v;
    ++buckets.last().count;
  }

  if (!ordered)
    return;
  // Points past the axis enter no column; only the index of the first is kept.
  if (t > layout.maxX * 1000) {
    if (beyond < 0)
      beyond = index;
    return;
  }
  // x = 100.4 gives half column 200, x = 100.6 gives 201.
  const int column = truncPixel(std::floor(geometry.x(t) * 2));
  if (pixelColumns.isEmpty() || column != lastColumn) {
    Column c{index, index, index, index, {p}, p, p, p};
    pixelColumns.append(c);
    lastColumn = column;
    return;
  }
  Column& c = pixelColumns.last();
  c.last = index;
  if (c.last - c.first < 4)
    c.firstFew[c.last - c.first] = p;
  c.final = p;
  // Strict comparisons keep the earliest of equal values.
  if (v < c.low.y()) {
    c.lowest = index;
    c.low = p;
  }
  if (v > c.high.y()) {
    c.highest = index;
    c.high = p;
  }
}

QVector<QPointF> SeriesDigest::drawnPoints() const {
  QVector<QPointF> points;
  points.reserve(pixelColumns.size() * 4);
  for (const Column& c : pixelColumns) {
    const int count = c.last - c.first + 1;
    if (count <= 4) {
      for (int i = 0; i < count; ++i)
        points.append(c.firstFew[i]);
      continue;
    }
    // In time order, each point once.
    points.append(c.firstFew[0]);
    const bool lowFirst = c.lowest < c.highest;
    const int middle[2] = {lowFirst ? c.lowest : c.highest, lowFirst ? c.highest : c.lowest};
    int previous = c.first;
    // Skips an extreme that was already appended: with first and highest 10, lowest 12 and last
    // 15, the points are 10, 12 and 15.
    for (int index : middle)
      if (index != previous) {
        points.append(index == c.lowest ? c.low : c.high);
        previous = index;
      }
    if (c.last != previous)
      points.append(c.final);
  }
  return points;
}

QVector<QPointF> SeriesDigest::knots(const PlotGeometry& g) const {
  QVector<QPointF> result;
  result.reserve(buckets.size());
  for (const Bucket& b : buckets)
    result.append(QPointF(b.key, g.y(b.sum / b.count)));
  return result;
}

QVector<QPointF> smoothingKnots(const QVector<QPointF>& points, const PlotGeometry& geometry, double maxX) {
  SeriesDigest digest;
  digest.update(points, geometry, maxX);
  return digest.knots(geometry);
}
