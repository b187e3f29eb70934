#pragma once

#include "plotgeometry.h"

#include <QPointF>
#include <QRect>
#include <QVector>

// Frames that came late, marked on a chart whatever its curves show: the
// smooth curve averages a single long frame away, and the raw one is off by
// default. A frame longer than 1.5 frame periods is late, one of 5 periods or
// more is a standstill (the thresholds of the test's summary and report).

struct DropMark {
  double startMs = 0;  // the frame before it arrived
  double endMs = 0;    // this one arrived
  double lengthMs = 0; // its frame length
  bool standstill = false;
};

namespace DropMarkLimits {
constexpr double LatePeriods = 1.5;
constexpr double StandstillPeriods = 5;
} // namespace DropMarkLimits

// What a chart's points are: frame lengths (each point's value is its frame
// length), or anything else taken once per frame (the frame length is then
// the time since the series' previous point).
enum class DropMarkSource { FrameLengths, Arrivals };

// Appends the marks of points[from] onward (points in time order) to marks,
// for frames of periodMs; nothing when the period is not known (0).
void appendDropMarks(QVector<DropMark>& marks, const QVector<QPointF>& points, int from, double periodMs,
                     DropMarkSource source);

// Where a mark is drawn on a plot of geometry g:
// - span: for a standstill, the time without frames across the plot's
//   height (at least 2 pixels wide); empty otherwise;
// - marker: for frame lengths, the centre of the mark at the frame's true
//   length (held at the plot's top edge when the length lies above the axis:
//   `above` says so); absent for arrivals.
struct DropMarkShape {
  QRect span;
  bool hasMarker = false;
  QPoint marker;
  bool above = false;
};
DropMarkShape dropMarkShape(const DropMark& mark, const PlotGeometry& g, DropMarkSource source);
