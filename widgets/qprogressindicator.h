#pragma once

#include <QColor>
#include <QWidget>

// A spinning busy wheel of twelve rounded bars.
class QProgressIndicator : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int delay READ animationDelay WRITE setAnimationDelay)
  Q_PROPERTY(bool displayedWhenStopped READ isDisplayedWhenStopped WRITE setDisplayedWhenStopped)
  Q_PROPERTY(QColor color READ color WRITE setColor)

public:
  struct BarGeometry {
    int outer; // distance of a bar's far end from the centre
    int inner;
    int height; // bar length
    int width;
    int radius; // corner radius
  };

  explicit QProgressIndicator(QWidget* parent = nullptr);

  int animationDelay() const { return delay; }
  bool isAnimated() const { return timerId != -1; }
  bool isDisplayedWhenStopped() const { return displayedWhenStopped; }
  QColor color() const { return barColor; }
  int currentAngle() const { return angle; }

  QSize sizeHint() const override { return QSize(20, 20); }

  // Bars for a widget whose smaller side is side pixels.
  static BarGeometry barGeometry(int side);

public slots:
  void startAnimation();
  void stopAnimation();
  void setAnimationDelay(int delay);
  void setDisplayedWhenStopped(bool state);
  void setColor(const QColor& color);

protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

private:
  int angle = 0;
  int timerId = -1;
  int delay = 40;
  bool displayedWhenStopped = false;
  QColor barColor = Qt::black;
};
