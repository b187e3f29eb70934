#pragma once

#include <QPoint>
#include <QWidget>

// The frame's title bar: dragging it moves the frame, a double click asks
// the frame to toggle maximisation.
class WindowDragger : public QWidget {
  Q_OBJECT

public:
  explicit WindowDragger(QWidget* parent = nullptr);

signals:
  void doubleClicked();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QPoint pressGlobalPos;
  QPoint pressWindowPos;
  bool dragging = false;
};
