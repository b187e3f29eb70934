#pragma once

#include <QPointF>
#include <QVector>
#include <QWidget>

// The window's time-series chart. This version keeps the data the window feeds
// it and paints its title over an empty plot; the drawing comes later.
class CustomPlot : public QWidget {
  Q_OBJECT
public:
  explicit CustomPlot(QWidget* parent = nullptr);

  // Written by the window before initPanel().
  QString title;
  double maxX = 60.0;
  double maxY = 60.0;
  double xTickCount = 7.0;
  double yTickCount = 7.0;
  int sourceCount = 0;

  void initPanel();
  int pointCount(int source) const;

public slots:
  void setMetaInfo(int maxX, int maxY, int sourceCount);
  void appendNewData(int testIndex, int time, double value);
  void appendNewMultiData(int testIndex, int time, double min_value, double max_value, double avg_value);
  void setGraphLabel(int index, QString label);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QVector<QVector<QPointF>> valueSeries;
  QVector<QVector<QPointF>> avgSeries;
  QStringList labels;
  bool panelBuilt = false;
};
