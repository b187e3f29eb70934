/*
 * Paints a legend entry by hand and keeps its on/off state itself. setupButton gives it number,
 * colour and fixed width; a mouse release flips shown, announces the new state and asks for a
 * repaint. paintEvent then builds the picture from shown, alerted, color and text.
 */
#include "customsourcebutton.h"

#include <QPainter>

CustomSourceButton::CustomSourceButton(QWidget* parent)
    : QToolButton(parent) {}

void CustomSourceButton::setupButton(int index, QColor colour) {
  text = tr("%1").arg(index + 1);
  color = colour;
  // The name must be set before the style sheet, whose selectors are built from objectName().
  // Index 0 gives the name "con0" but the label "1".
  setObjectName(QStringLiteral("con%1").arg(index));
  setStyleSheet(QStringLiteral("#%1{background-color:transparent;border:none;}"
                               "#%1:hover{background-color:#4a504a5c;}"
                               "#%1:pressed{background-color:#4f5e4f5c;}")
                    .arg(objectName()));
  setFixedWidth(35);
}

void CustomSourceButton::setLabel(QString label) {
  text = label;
}

void CustomSourceButton::setAlert(bool on) {
  alerted = on;
  update();
}

void CustomSourceButton::mousePressEvent(QMouseEvent*) {
  update();
}

void CustomSourceButton::mouseReleaseEvent(QMouseEvent*) {
  shown = !shown;
  emit stateChanged(shown);
  update();
}

void CustomSourceButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  if (shown) {
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QColor(color.red(), color.green(), color.blue(), 120));
  } else {
    painter.setPen(QPen(QColor(120, 120, 120), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QColor(120, 120, 120, 120));
  }
  const QColor error(255, 16, 16);
  // Only the pen changes, so the disc's fill still tells shown from hidden during an alert.
  if (alerted)
    painter.setPen(QPen(error, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  // The disc fills the right half; a narrowed button gets a smaller one.
  const int d = qMin(h - 8, w - w / 2 - 1);
  // At width 35 the disc starts at 17 and is at most 35 - 17 - 1 = 17 wide, which leaves one pixel
  // for the outer half of the pen.
  painter.drawEllipse(w / 2, (h - d) / 2, d, d);
  QFont font(QStringLiteral("Kumbh Sans"));
  font.setPointSize(8);
  painter.setFont(font);
  painter.setPen(alerted ? error : QColor(Qt::white));
  painter.drawText(QRect(0, 0, w / 2, h), Qt::AlignCenter, text);
}
