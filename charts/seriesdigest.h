#pragma once

#include "plotgeometry.h"

#include <QPointF>
#include <QVector>

// What a chart draws of one series, kept up to date as points arrive so that
// a paint costs the same however long the test has run:
// - half-pixel columns: the points grouped by the half of a pixel column
//   their x falls in. A group lies within one pixel column, where the
//   painter's 1-pixel lines between its points cover the rows from the lowest
//   to the highest; and a column's centre lies between two groups, so the
//   segment that crosses it (where the area below the line is sampled) is
//   always a stored segment. Of a group of more than four points only the
//   first, the lowest, the highest and the last are drawn.
// - smoothing buckets: the 5-pixel column groups whose means are the knots
//   of the smooth curve.
// Both depend on the plot's left edge, width and time axis; a change of any
// of them rebuilds the digest from the stored points.
class SeriesDigest {
public:
  struct Layout {
    int left = 0;
    int width = 0;
    double maxX = 0;
    bool operator==(const Layout& o) const { return left == o.left && width == o.width && maxX == o.maxX; }
  };
  struct Column {
    int first, last;     // index range of the points in this half column
    int lowest, highest; // indices of the smallest and largest value
    // Copies of the points drawn, so that a paint reads only the digest:
    // the first four points, then the lowest, highest and last.
    QPointF firstFew[4];
    QPointF low, high, final;
  };
  struct Bucket {
    int key;    // column of the bucket's first point
    double sum; // of the values
    int count;
  };

  // Takes in the points not yet seen; rebuilds when the layout changed or the
  // series was replaced (fewer points than seen).
  void update(const QVector<QPointF>& points, const PlotGeometry& geometry, double maxX);

  // False once a point arrived earlier than its predecessor: the columns then
  // no longer describe the series and it is drawn point by point.
  bool isOrdered() const { return ordered; }
  const QVector<Column>& columns() const { return pixelColumns; }
  // The first point later than maxX seconds, or -1.
  int firstBeyond() const { return beyond; }
  // The points to draw, in order: every point of a column of at most four,
  // else its first, lowest, highest and last.
  QVector<QPointF> drawnPoints() const;
  // The knots of the smooth curve: x = a bucket's key column, y = the mean pixel height.
  QVector<QPointF> knots(const PlotGeometry& geometry) const;

private:
  void add(const QPointF& point, int index);

  Layout layout;
  PlotGeometry geometry;
  int seen = 0;
  bool ordered = true;
  int beyond = -1;
  double lastTime = 0;
  QVector<Column> pixelColumns;
  int lastColumn = 0;
  QVector<Bucket> buckets;
  QVector<QPointF> const* source = nullptr;
};

// The knots of the smooth curve of `points` as the chart computes them: the
// points reduced to one knot per 5-pixel column group, in stored order.
QVector<QPointF> smoothingKnots(const QVector<QPointF>& points, const PlotGeometry& geometry, double maxX);
