#pragma once

#include <QColor>
#include <QToolButton>

// A chart's legend button for one source: its label in the left half, a disc
// in the source's colour in the right half; a click hides or shows the
// source. It paints itself and emits none of the tool button's own signals.
class CustomSourceButton : public QToolButton {
  Q_OBJECT
public:
  explicit CustomSourceButton(QWidget* parent = nullptr);

  void setupButton(int index, QColor colour);
  void setLabel(QString text);
  // The label and the disc's ring in the error colour.
  void setAlert(bool on);

  bool state() const { return shown; }
  QString label() const { return text; }
  QColor colour() const { return color; }
  bool alert() const { return alerted; }

signals:
  void stateChanged(bool state);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  bool shown = true;
  bool alerted = false;
  QString text;
  QColor color;
};
