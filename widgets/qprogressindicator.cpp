/*
 * Draws a ring of twelve bars whose opacity fades around the circle, and turns it on a timer. The
 * timer id doubles as the running state, with -1 for stopped; each tick advances the angle and
 * requests a repaint, and painting derives its sizes afresh from the widget's smaller side.
 */
#include "qprogressindicator.h"

#include <QPainter>
#include <QTimerEvent>
#include <algorithm>

QProgressIndicator::QProgressIndicator(QWidget* parent)
    : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::NoFocus);
}

QProgressIndicator::BarGeometry QProgressIndicator::barGeometry(int side) {
  BarGeometry g;
  // For side 20: outer 9, inner 3, height 6, width 2 and radius 1, each fraction cut off.
  g.outer = (side - 1) / 2;
  g.inner = static_cast<int>(g.outer * 0.38);
  g.height = g.outer - g.inner;
  g.width = static_cast<int>(g.height * (side <= 32 ? 0.35 : 0.23));
  g.radius = g.width / 2;
  return g;
}

void QProgressIndicator::startAnimation() {
  angle = 0;
  if (timerId == -1)
    timerId = startTimer(delay);
}

void QProgressIndicator::stopAnimation() {
  if (timerId != -1)
    killTimer(timerId);
  timerId = -1;
  update();
}

// A running timer keeps the interval it was started with, so it is replaced.
void QProgressIndicator::setAnimationDelay(int newDelay) {
  const bool running = timerId != -1;
  if (running)
    killTimer(timerId);
  timerId = -1;
  delay = newDelay;
  if (running)
    timerId = startTimer(delay);
}

void QProgressIndicator::setDisplayedWhenStopped(bool state) {
  displayedWhenStopped = state;
  update();
}

void QProgressIndicator::setColor(const QColor& color) {
  barColor = color;
  update();
}

void QProgressIndicator::timerEvent(QTimerEvent*) {
  angle = (angle + 30) % 360;
  update();
}

void QProgressIndicator::paintEvent(QPaintEvent*) {
  if (!isAnimated() && !displayedWhenStopped)
    return;
  const BarGeometry g = barGeometry(std::min(width(), height()));
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 12; ++i) {
    QColor c = barColor;
    c.setAlphaF(1.0 - i / 12.0);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.save();
    p.translate(rect().center());
    // Bar i trails the leading bar by i steps of 30 degrees, so the tail fades behind the
    // rotation.
    p.rotate(angle - i * 30.0);
    p.drawRoundedRect(-g.width / 2, -g.outer, g.width, g.height, g.radius, g.radius);
    p.restore();
  }
}
