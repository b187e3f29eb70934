#pragma once

#include <QRect>
#include <QWidget>
#include <cstdint>

namespace Ui {
class FramelessWindow;
}

// Top-level frame without system decorations: own title bar, edge resizing,
// and a maximise rule that caps the frame at 1920 x 1080.
class FramelessWindow : public QWidget {
  Q_OBJECT

public:
  explicit FramelessWindow(QWidget* parent = nullptr);
  ~FramelessWindow() override;

  static constexpr int compactTitleBarHeight = 54;

  void addContentWidget(QWidget* w);
  // Lowers the minimum size to a screen smaller than it (see frameMinimumSize),
  // with a shorter title bar there.
  void fitToScreen(const QRect& availableGeometry);

  bool eventFilter(QObject* watched, QEvent* event) override;

signals:
  void requestClose();

public slots:
  void setWindowTitle(const QString& text);
  void on_maximizeButton_clicked();

private slots:
  void on_applicationStateChanged(Qt::ApplicationState state);
  void on_minimizeButton_clicked();
  void on_restoreButton_clicked();
  void on_closeButton_clicked();
  void on_windowTitlebar_doubleClicked();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  virtual void handleBorderDrag(QMouseEvent* event);

private:
  void applyMaximiseRule();
  // Maximised as the window system sees it, or capped and placed by the frame.
  bool maximised() const { return isMaximized() || cappedMaximised; }
  void setEdges(bool top, bool left, bool right, bool bottom);

  Ui::FramelessWindow* ui;
  QRect pressGeometry;
  std::uint8_t borderWidth = 15;
  bool buttonDown = false;
  bool resizeTop = false;
  bool resizeLeft = false;
  bool resizeRight = false;
  bool resizeBottom = false;
  // Capped by the maximise rule where the window system would otherwise place
  // the maximised frame itself (see windowSystemPlacesMaximised()).
  bool cappedMaximised = false;
  QRect cappedRestoreGeometry;
};
