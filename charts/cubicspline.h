#pragma once

#include <QVector>

// A natural cubic spline through knots whose x strictly increase: on each
// interval f_i(x) = a_i h^3 + b_i h^2 + c_i h + y_i with h = x - x_i, and the
// second derivative is 0 at both ends. Left of the first knot and right of
// the last it continues as a straight line.
class CubicSpline {
public:
  // Needs at least two knots with strictly increasing x; otherwise the spline
  // is empty and evaluates to 0.
  CubicSpline(const QVector<double>& x, const QVector<double>& y);

  bool isValid() const { return xs.size() >= 2; }
  double operator()(double x) const;
  double secondDerivative(double x) const;

private:
  int intervalOf(double x) const;

  QVector<double> xs, ys, a, b, c;
};
