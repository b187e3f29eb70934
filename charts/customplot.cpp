#include "customplot.h"

#include <QPainter>

CustomPlot::CustomPlot(QWidget* parent)
    : QWidget(parent) {
  setMouseTracking(true);
}

void CustomPlot::initPanel() {
  panelBuilt = true;
  update();
}

int CustomPlot::pointCount(int source) const {
  if (source < 0 || source >= valueSeries.size())
    return 0;
  return valueSeries[source].size() + avgSeries[source].size();
}

void CustomPlot::setMetaInfo(int newMaxX, int newMaxY, int newSourceCount) {
  maxX = newMaxX;
  maxY = newMaxY;
  sourceCount = newSourceCount;
  valueSeries = QVector<QVector<QPointF>>(qMax(0, newSourceCount));
  avgSeries = QVector<QVector<QPointF>>(qMax(0, newSourceCount));
  labels.clear();
  for (int i = 0; i < newSourceCount; ++i)
    labels << QString::number(i + 1);
  update();
}

void CustomPlot::appendNewData(int testIndex, int time, double value) {
  if (testIndex < 0 || testIndex >= valueSeries.size())
    return;
  valueSeries[testIndex].append(QPointF(time, value));
  update();
}

void CustomPlot::appendNewMultiData(int testIndex, int time, double, double, double avg_value) {
  if (testIndex < 0 || testIndex >= avgSeries.size())
    return;
  avgSeries[testIndex].append(QPointF(time, avg_value));
  update();
}

void CustomPlot::setGraphLabel(int index, QString label) {
  if (index < 0 || index >= labels.size())
    return;
  labels[index] = label;
  update();
}

void CustomPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(21, 21, 21));
  if (!panelBuilt)
    return;
  QFont font(QStringLiteral("Kumbh Sans"));
  font.setPixelSize(16);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(21, 207, 187));
  painter.drawText(QRect(20, 10, width() - 40, 30), Qt::AlignLeft | Qt::AlignVCenter, title);
}
