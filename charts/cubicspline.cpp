/*
 * Solves for the coefficients of a smooth curve through the given knots once, in the constructor,
 * and evaluates it afterwards from the stored vectors. The b values come from a tridiagonal
 * system; a and c then follow from b. A constructor that returns early leaves the vectors empty,
 * which isValid() reports and both evaluators check first.
 */
#include "cubicspline.h"

#include <algorithm>

CubicSpline::CubicSpline(const QVector<double>& x, const QVector<double>& y) {
  const int m = int(std::min(x.size(), y.size()));
  if (m < 2)
    return;
  // Written as a negation so that NaN is turned away too.
  for (int i = 1; i < m; ++i)
    if (!(x[i] > x[i - 1]))
      return;
  xs = x.mid(0, m);
  ys = y.mid(0, m);

  // The tridiagonal system for b: boundary rows 2 b_0 = 0 and 2 b_(m-1) = 0.
  QVector<double> lower(m, 0.0), diag(m, 0.0), upper(m, 0.0), rhs(m, 0.0);
  diag[0] = 2;
  diag[m - 1] = 2;
  // Each inner row demands equal slopes of the two cubics that meet at knot i.
  for (int i = 1; i < m - 1; ++i) {
    lower[i] = (xs[i] - xs[i - 1]) / 3;
    diag[i] = 2 * (xs[i + 1] - xs[i - 1]) / 3;
    upper[i] = (xs[i + 1] - xs[i]) / 3;
    rhs[i] = (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) - (ys[i] - ys[i - 1]) / (xs[i] - xs[i - 1]);
  }
  // Each row divided by its diagonal element (the right-hand side takes the
  // same factor in the forward pass), then LU without pivoting.
  QVector<double> scale(m);
  for (int i = 0; i < m; ++i) {
    scale[i] = 1 / diag[i];
    lower[i] *= scale[i];
    upper[i] *= scale[i];
    diag[i] = 1;
  }
  for (int i = 1; i < m; ++i) {
    lower[i] /= diag[i - 1];
    diag[i] -= lower[i] * upper[i - 1];
  }
  b.resize(m);
  b[0] = rhs[0] * scale[0];
  for (int i = 1; i < m; ++i)
    b[i] = rhs[i] * scale[i] - lower[i] * b[i - 1];
  b[m - 1] /= diag[m - 1];
  for (int i = m - 2; i >= 0; --i)
    b[i] = (b[i] - upper[i] * b[i + 1]) / diag[i];

  a.resize(m);
  c.resize(m);
  for (int i = 0; i < m - 1; ++i) {
    const double h = xs[i + 1] - xs[i];
    a[i] = (b[i + 1] - b[i]) / (3 * h);
    c[i] = (ys[i + 1] - ys[i]) / h - (2 * b[i] + b[i + 1]) * h / 3;
  }
  const double h = xs[m - 1] - xs[m - 2];
  a[m - 1] = 0;
  // The slope of the last cubic at its right end, so that the straight continuation joins without
  // a kink.
  c[m - 1] = 3 * a[m - 2] * h * h + 2 * b[m - 2] * h + c[m - 2];
}

int CubicSpline::intervalOf(double x) const {
  // lower_bound finds the first knot not left of x, so a knot belongs to the interval on its left:
  // with knots 0, 10, 20, both 5 and 10 give 0, and 15 gives 1.
  const int j = int(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
  return std::max(j - 1, 0);
}

double CubicSpline::operator()(double x) const {
  if (!isValid())
    return 0;
  const int m = xs.size();
  if (x < xs[0]) {
    const double h = x - xs[0];
    return (b[0] * h + c[0]) * h + ys[0];
  }
  if (x > xs[m - 1]) {
    const double h = x - xs[m - 1];
    return (b[m - 1] * h + c[m - 1]) * h + ys[m - 1];
  }
  const int i = intervalOf(x);
  const double h = x - xs[i];
  return ((a[i] * h + b[i]) * h + c[i]) * h + ys[i];
}

double CubicSpline::secondDerivative(double x) const {
  if (!isValid())
    return 0;
  const int m = xs.size();
  if (x < xs[0])
    return 2 * b[0];
  if (x > xs[m - 1])
    return 2 * b[m - 1];
  const int i = intervalOf(x);
  return 6 * a[i] * (x - xs[i]) + 2 * b[i];
}
