#include "cpugputrack.h"

#include <QPainter>

CpuGpuTrack::CpuGpuTrack(QWidget* parent)
    : QWidget(parent) {}

void CpuGpuTrack::stopSampler() {
  if (stopping)
    return;
  stopping = true;
  QMetaObject::invokeMethod(this, &CpuGpuTrack::finished, Qt::QueuedConnection);
}

void CpuGpuTrack::paintEvent(QPaintEvent*) {
  // The grid and the two legends, no curve yet.
  QPainter painter(this);
  const int w = width(), h = height();
  painter.setPen(QColor(30, 30, 30));
  for (int i = 0; i < 7; ++i) {
    const int x = 10 * (w - 40) * i / 60 + 30;
    painter.drawLine(x, 30, x, h - 15);
  }
  for (int j = 0; j < 6; ++j) {
    const int y = 20 * (h - 45) * j / 100 + 30;
    painter.drawLine(30, y, w - 10, y);
  }
  QFont font(QStringLiteral("Kumbh Sans"));
  font.setPointSize(10);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  painter.fillRect(QRect(35, 8, 14, 14), QColor(21, 210, 176, 50));
  painter.fillRect(QRect(105, 8, 14, 14), QColor(0, 123, 255, 50));
  painter.setPen(QColor(255, 225, 255));
  painter.drawText(QPoint(55, 22), QStringLiteral("CPU"));
  painter.drawText(QPoint(125, 22), QStringLiteral("GPU"));
}
