/*
 * Declares the value, range and text settings of the widget together with a set of virtual paint
 * steps. A subclass can replace a single step while paintEvent() keeps the order and the shared
 * buffer.
 */
#pragma once

#include <QWidget>

// A donut progress display: a sector grows clockwise from 12 o'clock and the
// formatted value is written in the hole.
class QRoundProgressBar : public QWidget {
  Q_OBJECT

public:
  // Bits telling which placeholders the current format contains; they can be combined.
  enum FormatFlag { ValueFlag = 0x1, PercentFlag = 0x2, MaximumFlag = 0x4 };

  explicit QRoundProgressBar(QWidget* parent = nullptr);

  double minimum() const { return min; }
  double maximum() const { return max; }
  double value() const { return val; }
  QString valueFormat() const { return format; }
  int decimalPlaces() const { return decimals; }
  double outlinePenWidth() const { return outlinePen; }
  int formatFlags() const { return flags; }

  void setValueFormat(const QString& text);
  void setDecimalPlaces(int count);
  void setOutlinePenWidth(double width);

  QSize minimumSizeHint() const override { return QSize(32, 32); }
  bool hasHeightForWidth() const override { return true; }
  // Asks layouts for a square, which suits a ring drawn in the smaller of width and height.
  int heightForWidth(int w) const override { return w; }

  // The label text: "%v" value, "%p" percent of the range, "%m" range size + 1.
  static QString formatText(const QString& format, double value, double minimum, double maximum,
                            int decimals);
  // The sector's sweep in degrees, negative for clockwise.
  static double sweepDegrees(double value, double minimum, double maximum);

public slots:
  void setRange(double minimum, double maximum);
  void setMinimum(double minimum);
  void setMaximum(double maximum);
  void setValue(double value);
  void setValue(int value);

protected:
  void paintEvent(QPaintEvent* event) override;

  // The steps run in the order background, outer disc, sector, inner geometry, inner disc, label,
  // each painting over the earlier ones.
  virtual void paintBackground(QPainter& p, const QRectF& baseRect);
  virtual void paintOuterDisc(QPainter& p, const QRectF& baseRect);
  virtual void paintValueSector(QPainter& p, const QRectF& baseRect, double value);
  // Returns its results through innerRect and innerSize, which the inner disc and the label then
  // use.
  virtual void innerGeometry(const QRectF& baseRect, double outerSize, QRectF& innerRect, double& innerSize);
  virtual void paintInnerDisc(QPainter& p, const QRectF& innerRect);
  virtual void paintLabel(QPainter& p, const QRectF& innerRect, double innerSize, double value);
  virtual QString formatValue(double value);
  virtual void updateFormatFlags();

private:
  // setRange() keeps min no greater than max, and val is clamped between them.
  double min = 0;
  double max = 100;
  double val = 25;
  double startAngle = 90;
  double outlinePen = 1;
  QString format = QStringLiteral("%p%");
  int decimals = 1;
  // Matches the default format above; changing one initialiser means changing the other, as the
  // constructor does not recompute the flags.
  int flags = PercentFlag;
};
