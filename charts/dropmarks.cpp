/*
 * Finds late frames in a series and turns each into pixel shapes. appendDropMarks works in
 * milliseconds and needs no plot; dropMarkShape maps one mark through the current geometry, so
 * marks can be kept while the plot is resized.
 */
#include "dropmarks.h"

#include <algorithm>

void appendDropMarks(QVector<DropMark>& marks, const QVector<QPointF>& points, int from, double periodMs,
                     DropMarkSource source) {
  // The negated test also turns away a NaN period.
  if (!(periodMs > 0))
    return;
  // Starts at 1 at the earliest, since each step reads the point before it.
  for (int k = std::max(from, 1); k < points.size(); ++k) {
    const double end = points[k].x();
    const double start = points[k - 1].x();
    const double length = source == DropMarkSource::FrameLengths ? points[k].y() : end - start;
    if (!(length > DropMarkLimits::LatePeriods * periodMs))
      continue;
    // With a period of 20 ms, a length above 30 is late and one from 100 up is a standstill.
    const bool standstill = length >= DropMarkLimits::StandstillPeriods * periodMs;
    // Arrivals show standstills only: a late frame is the frame-length chart's.
    if (source == DropMarkSource::Arrivals && !standstill)
      continue;
    marks.append({end - length, end, length, standstill});
  }
}

DropMarkShape dropMarkShape(const DropMark& mark, const PlotGeometry& g, DropMarkSource source) {
  DropMarkShape shape;
  if (mark.standstill) {
    const int left = truncPixel(g.x(mark.startMs));
    const int right = std::max(truncPixel(g.x(mark.endMs)), left + 2);
    // QRect's corners are inclusive, hence the - 1 on both far edges.
    shape.span = QRect(QPoint(left, PlotGeometry::top), QPoint(right - 1, g.bottom() - 1));
  }
  if (source == DropMarkSource::FrameLengths) {
    shape.hasMarker = true;
    const double y = g.y(mark.lengthMs);
    shape.above = y < PlotGeometry::top;
    shape.marker = QPoint(truncPixel(g.x(mark.endMs)), shape.above ? PlotGeometry::top : truncPixel(y));
  }
  return shape;
}
