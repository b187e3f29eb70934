/*
 * Turns mouse drags on the title bar into moves of the widget two levels up. A press records the
 * starting positions, then either the window system takes over the move or mouseMoveEvent()
 * carries it out until release.
 */
#include "windowdragger.h"

#include "windowsystem.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QWindow>

WindowDragger::WindowDragger(QWidget* parent)
    : QWidget(parent) {}

void WindowDragger::mousePressEvent(QMouseEvent* event) {
  dragging = true;
  pressGlobalPos = event->globalPos();
  QWidget* frame = parentWidget() ? parentWidget()->parentWidget() : nullptr;
  if (frame)
    pressWindowPos = frame->pos();

  // A Wayland client cannot place its own window: hand the drag over.
  if (event->button() == Qt::LeftButton && windowSystemMovesWindows() && window()->windowHandle()) {
    // Once the system move has started, local dragging stops so the two do not compete; if it is
    // refused, dragging stays on.
    if (window()->windowHandle()->startSystemMove())
      dragging = false;
  }
}

void WindowDragger::mouseReleaseEvent(QMouseEvent*) {
  dragging = false;
}

void WindowDragger::mouseDoubleClickEvent(QMouseEvent*) {
  emit doubleClicked();
}

void WindowDragger::mouseMoveEvent(QMouseEvent* event) {
  QWidget* frame = parentWidget() ? parentWidget()->parentWidget() : nullptr;
  // Offsets count from the press, so rounding or skipped events cannot add up.
  if (frame && dragging)
    frame->move(pressWindowPos + (event->globalPos() - pressGlobalPos));
}

void WindowDragger::paintEvent(QPaintEvent*) {
  // Lets the style sheet's background reach this plain widget subclass.
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
