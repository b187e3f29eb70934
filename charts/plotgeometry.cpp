/*
 * Converts between chart values and widget pixels, and picks axis tops and grid steps. The label
 * strip's width follows from the digits of the axis top, so a growing value axis also moves the
 * plot's left edge and its time scale. Conversions to int go through a clamp where the value could
 * be out of range.
 */
#include "plotgeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double pixelLimit = 1e8;

int toIntClamped(double value, double limit) {
  if (!(value == value))
    return 0; // NaN
  if (value > limit)
    return int(limit);
  if (value < -limit)
    return int(-limit);
  return int(value);
}

} // namespace

// Adding 1 makes a power of ten count its extra digit: 100 gives log10(101), just over 2, rounded
// up to 3. A top of 0 gives 0 digits.
int axisDigits(double maxY) {
  const double digits = std::ceil(std::log(maxY + 1) / std::log(10.0));
  if (!(digits > 0))
    return 0;
  return digits > 400 ? 400 : int(digits);
}

PlotGeometry plotGeometry(int widgetWidth, int widgetHeight, double maxX, double maxY) {
  PlotGeometry g;
  g.digits = axisDigits(maxY);
  // A top of 60 has 2 digits, so the plot starts at 28; a widget 400 wide leaves 400 - 21 - 28 =
  // 351 for it.
  g.left = 9 * g.digits + 10;
  g.width = widgetWidth - 21 - g.left;
  g.height = widgetHeight - 65;
  if (maxX > 0 && std::isfinite(maxX))
    g.timeScale = g.width / maxX;
  if (maxY > 0 && std::isfinite(maxY))
    g.valueScale = g.height / maxY;
  return g;
}

double grownAxisTop(double maxY, double value) {
  if (!(value > maxY) || !(value > 0) || !std::isfinite(value))
    return maxY;
  // For 0.45 the exponent is -1, the unit 0.1 and k = ceil(4.5) = 5, giving 0.5.
  const int e = int(std::floor(std::log(value) / std::log(10.0)));
  const double p = std::pow(10.0, e);
  const int k = int(std::ceil(value / p));
  return k * p;
}

int tickStep(double axisTop, double tickCount) {
  const double intervals = tickCount - 1;
  const double step = intervals > 0 ? axisTop / intervals : axisTop;
  return toIntClamped(step, 1e9);
}

int hoverTimeAt(int mouseX, int widgetWidth, double maxX, double maxY) {
  const int left = 9 * axisDigits(maxY) + 10;
  const double divisor = widgetWidth - 10 - left;
  if (!(divisor > 0))
    return -10000;
  // With width 400 and both tops 60, left is 28 and the divisor 362, so mouse x 209 gives 181 * 60
  // / 362 * 1000 = 30000 ms.
  return toIntClamped((mouseX - left) * maxX / divisor * 1000, double(INT_MAX));
}

int nearestPoint(const QVector<QPointF>& points, double timeMs) {
  if (points.isEmpty())
    return -1;
  const auto after = std::lower_bound(points.begin(), points.end(), timeMs,
                                      [](const QPointF& p, double t) { return p.x() < t; });
  const int k = int(after - points.begin());
  if (k == 0)
    return 0;
  if (k == points.size())
    return k - 1;
  // Points k - 1 and k enclose the time. For points at 10 and 20, time 15 is equally near both and
  // <= picks the earlier.
  return timeMs - points[k - 1].x() <= points[k].x() - timeMs ? k - 1 : k;
}

int truncPixel(double coordinate) {
  return toIntClamped(coordinate, pixelLimit);
}
