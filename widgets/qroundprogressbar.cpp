/*
 * Paints a value as a ring sector with text in the middle. Setters keep the value inside the
 * ordered range and request a repaint, directly or through updateFormatFlags(). paintEvent() then
 * runs the overridable paint steps from back to front into an image and copies that to the widget.
 * The text and the sector angle come from static functions that depend on their arguments alone.
 */
#include "qroundprogressbar.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

QRoundProgressBar::QRoundProgressBar(QWidget* parent)
    : QWidget(parent) {}

QString QRoundProgressBar::formatText(const QString& format, double value, double minimum, double maximum,
                                      int decimals) {
  QString text = format;
  if (text.contains(QLatin1String("%v")))
    text.replace(QLatin1String("%v"), QString::number(value, 'f', decimals));
  if (text.contains(QLatin1String("%p"))) {
    // For 25 in 0 to 100 with one decimal, "%p" becomes "25.0".
    const double percent = (value - minimum) / (maximum - minimum) * 100.0;
    text.replace(QLatin1String("%p"), QString::number(percent, 'f', decimals));
  }
  if (text.contains(QLatin1String("%m")))
    text.replace(QLatin1String("%m"), QString::number(maximum - minimum + 1, 'f', decimals));
  return text;
}

double QRoundProgressBar::sweepDegrees(double value, double minimum, double maximum) {
  // For value 25 in 0 to 100 the result is -90, a quarter turn clockwise.
  return -(360.0 / (maximum - minimum) * value);
}

void QRoundProgressBar::setRange(double minimum, double maximum) {
  // Swapped arguments are put in order, since std::clamp needs its lower bound not to exceed the
  // upper. A value outside the new range moves to the nearest end.
  min = std::min(minimum, maximum);
  max = std::max(minimum, maximum);
  val = std::clamp(val, min, max);
  update();
}

void QRoundProgressBar::setMinimum(double minimum) {
  setRange(minimum, max);
}

void QRoundProgressBar::setMaximum(double maximum) {
  setRange(min, maximum);
}

void QRoundProgressBar::setValue(double value) {
  if (value == val)
    return;
  val = std::clamp(value, min, max);
  update();
}

void QRoundProgressBar::setValue(int value) {
  setValue(static_cast<double>(value));
}

void QRoundProgressBar::setValueFormat(const QString& text) {
  if (text == format)
    return;
  format = text;
  updateFormatFlags();
}

void QRoundProgressBar::setDecimalPlaces(int count) {
  if (count < 0 || count == decimals)
    return;
  decimals = count;
  updateFormatFlags();
}

void QRoundProgressBar::setOutlinePenWidth(double width) {
  if (width == outlinePen)
    return;
  outlinePen = width;
  update();
}

// Recomputes the flags from scratch after a format change. The closing update() is the repaint
// that setValueFormat() and setDecimalPlaces() rely on, so an override has to keep it.
void QRoundProgressBar::updateFormatFlags() {
  flags = 0;
  if (format.contains(QLatin1String("%v")))
    flags |= ValueFlag;
  if (format.contains(QLatin1String("%p")))
    flags |= PercentFlag;
  if (format.contains(QLatin1String("%m")))
    flags |= MaximumFlag;
  update();
}

QString QRoundProgressBar::formatValue(double value) {
  return formatText(format, value, min, max, decimals);
}

void QRoundProgressBar::paintEvent(QPaintEvent*) {
  const double outerSize = std::min(width(), height());
  const QRectF baseRect(1, 1, outerSize - 2, outerSize - 2);

  QImage buffer(static_cast<int>(outerSize), static_cast<int>(outerSize),
                QImage::Format_ARGB32_Premultiplied);
  {
    // The enclosing block ends this painter before the finished image is drawn on the widget.
    QPainter p(&buffer);
    p.setRenderHint(QPainter::Antialiasing);
    // A new QImage has uninitialised pixels, so the background has to fill the whole buffer first.
    paintBackground(p, buffer.rect());
    paintOuterDisc(p, baseRect);
    paintValueSector(p, baseRect, val);
    QRectF innerRect;
    double innerSize = 0;
    innerGeometry(baseRect, outerSize, innerRect, innerSize);
    paintInnerDisc(p, innerRect);
    paintLabel(p, innerRect, innerSize, val);
  }

  QPainter painter(this);
  painter.fillRect(baseRect, palette().window());
  painter.drawImage(0, 0, buffer);
}

void QRoundProgressBar::paintBackground(QPainter& p, const QRectF& rect) {
  p.fillRect(rect, palette().window());
}

void QRoundProgressBar::paintOuterDisc(QPainter& p, const QRectF& baseRect) {
  p.setPen(QPen(palette().shadow().color(), outlinePen));
  p.setBrush(palette().base());
  p.drawEllipse(baseRect);
}

void QRoundProgressBar::paintValueSector(QPainter& p, const QRectF& baseRect, double value) {
  if (value == min)
    return;
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.moveTo(baseRect.center());
  // Qt counts angles counter-clockwise from 3 o'clock, so a start of 90 with a negative sweep runs
  // clockwise from the top.
  path.arcTo(baseRect, startAngle, sweepDegrees(value, min, max));
  path.lineTo(baseRect.center());
  p.setBrush(palette().highlight());
  p.setPen(Qt::NoPen);
  p.drawPath(path);
}

void QRoundProgressBar::innerGeometry(const QRectF&, double outerSize, QRectF& innerRect, double& innerSize) {
  // An outer size of 100 gives a hole of 75, inset by 12.5 on each side.
  innerSize = outerSize * 0.75;
  const double offset = (outerSize - innerSize) / 2;
  innerRect = QRectF(offset, offset, innerSize, innerSize);
}

void QRoundProgressBar::paintInnerDisc(QPainter& p, const QRectF& innerRect) {
  p.setBrush(palette().alternateBase());
  p.drawEllipse(innerRect);
}

void QRoundProgressBar::paintLabel(QPainter& p, const QRectF& innerRect, double innerSize, double value) {
  if (format.isEmpty())
    return;
  QFont f(font());
  // More decimals make a longer text, so the font shrinks: a hole of 75 gives 20 pixels with one
  // decimal. From four decimals on the factor stays at 0.05.
  f.setPixelSize(static_cast<int>(innerSize * std::max(0.35 - 0.08 * decimals, 0.05)));
  p.setFont(f);

  QRectF textRect(innerRect);
  // setTop() keeps the bottom edge, so the height shrinks too. A hole from 12.5 to 87.5 gives a
  // text box from 27.5 to 57.5, and the unit box takes the 15 below it.
  textRect.setTop(innerRect.top() + innerRect.height() / 5);
  textRect.setHeight(textRect.height() / 2);
  p.setPen(palette().text().color());
  p.drawText(textRect, Qt::AlignCenter, formatValue(value));

  // The unit sits small, right under the figure.
  f.setPixelSize(std::max(f.pixelSize() / 2, 1));
  p.setFont(f);
  const QRectF unitRect(textRect.x(), textRect.bottom(), textRect.width(), textRect.height() / 2);
  p.drawText(unitRect, Qt::AlignCenter, QStringLiteral("%"));
}
