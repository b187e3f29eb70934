#pragma once

#include <QPointF>
#include <QVector>

// Where a chart's values land on its widget: the label strip, the plot area,
// the mapping from time and value to pixels, the grid steps and the growth of
// the value axis. Plain functions: the chart and its tests call them alike.

struct PlotGeometry {
  static constexpr int top = 40; // the header above the plot

  int digits = 0;        // decimal digits of the value axis top (D)
  int left = 0;          // L: the plot area starts here; value labels live left of it
  int width = 0;         // PW: the plot spans x from left to left + width
  int height = 0;        // PH: the plot spans y from 40 to 40 + height
  double timeScale = 0;  // pixels per second (PW / maxX); 0 for an axis of no length
  double valueScale = 0; // pixels per unit (PH / maxY); 0 for an axis of no height

  // Time in milliseconds to x, value to y; doubles, truncated where a pixel is needed.
  double x(double timeMs) const { return left + timeMs / 1000.0 * timeScale; }
  double y(double value) const { return top + height - value * valueScale; }
  int right() const { return left + width; }
  int bottom() const { return top + height; }
};

// The geometry of a widget of the given size showing maxX seconds and values up to maxY.
PlotGeometry plotGeometry(int widgetWidth, int widgetHeight, double maxX, double maxY);

// D: the number of decimal digits of the axis top (60 gives 2, 100 gives 3).
int axisDigits(double maxY);

// The axis top after a value arrives: a value above it rounds the top up to
// the next multiple of the value's leading decimal unit (61 gives 70, 100.5
// gives 200, 0.45 gives 0.5); anything else leaves it unchanged.
double grownAxisTop(double maxY, double value);

// The grid step: the integer part of top / (ticks - 1). Fewer than two ticks
// draw only the line at 0; the step is then the top's integer part.
int tickStep(double axisTop, double tickCount);

// The time in milliseconds under mouse x. The divisor is W - 10 - L, not the
// plot width. A widget too narrow for a plot gives -10000 (no hover).
int hoverTimeAt(int mouseX, int widgetWidth, double maxX, double maxY);

// The index of the point of `points` (in time order) nearest to timeMs, the
// earlier of two equally near; -1 when there are none.
int nearestPoint(const QVector<QPointF>& points, double timeMs);

// A pixel coordinate truncated toward zero, held inside a range the painter
// and int arithmetic take safely.
int truncPixel(double coordinate);
