/*
 * Runs a top-level window that has no system border: its own title bar buttons, maximising with a
 * size cap, and resizing by its edges. An application-wide event filter feeds mouse events to the
 * press, drag and release handlers, which share buttonDown, the resize flags and pressGeometry.
 * Maximising goes through applyMaximiseRule, which either places a capped frame itself or asks for
 * the maximised state; cappedMaximised records the first case, so restoring knows to bring back
 * the saved geometry.
 */
#include "framelesswindow.h"

#include "framegeometry.h"
#include "ui_framelesswindow.h"
#include "windowsystem.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

FramelessWindow::FramelessWindow(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::FramelessWindow) {
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
  setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);

  // setupUi also connects slots named on_object_signal to their widgets by name, so renaming such
  // a handler or its widget breaks the link without a compile error.
  ui->setupUi(this);
  ui->restoreButton->setVisible(false);

  // Without a compositor an X11 window with an alpha channel shows black
  // wherever nothing opaque is drawn, so the frame stays opaque there.
  if (windowSystemComposites()) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
  } else {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x10, 0x10, 0x10));
    setPalette(pal);
    setAutoFillBackground(true);
  }

  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          &FramelessWindow::on_applicationStateChanged);

  setAttribute(Qt::WA_MouseTracking);
  // Mouse moves over child widgets go to those children, so the filter sits on the application to
  // see them all.
  qApp->installEventFilter(this);
}

FramelessWindow::~FramelessWindow() {
  delete ui;
}

void FramelessWindow::addContentWidget(QWidget* w) {
  ui->verticalLayout_3->addWidget(w);
}

void FramelessWindow::fitToScreen(const QRect& availableGeometry) {
  const QSize minimum = frameMinimumSize(availableGeometry.size());
  setMinimumSize(minimum);
  ui->windowFrame->setMinimumWidth(minimum.width());
  // On a screen shorter than the frame's own minimum the title bar gives
  // back a third of its height to the panels.
  const int titleHeight = minimum.height() < 840 ? compactTitleBarHeight : 80;
  ui->windowTitlebar->setMinimumHeight(titleHeight);
  ui->windowTitlebar->setMaximumHeight(titleHeight);
}

void FramelessWindow::setWindowTitle(const QString& text) {
  ui->btnLogo->setText(text);
}

namespace {
// screenAt gives null where no screen lies under the pointer; the primary screen stands in. That
// can be null too, so callers check.
QScreen* screenUnderPointer() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  return screen ? screen : QGuiApplication::primaryScreen();
}

std::optional<QRect> cappedGeometryUnderPointer() {
  QScreen* screen = screenUnderPointer();
  return screen ? cappedMaximisedGeometry(screen->geometry()) : std::nullopt;
}
} // namespace

void FramelessWindow::applyMaximiseRule() {
  QScreen* screen = screenUnderPointer();
  const std::optional<QRect> capped = cappedGeometryUnderPointer();
  // A window manager would put a maximised frame in the screen's corner, so
  // a capped frame stays unmaximised for it and places itself.
  const bool wasCapped = cappedMaximised;
  // The old value is read first, because this rule runs again on application state changes while
  // the frame is already capped.
  cappedMaximised = capped && windowSystemPlacesMaximised();
  if (capped) {
    // Saved only on entering the capped state from a normal window; a later run would otherwise
    // store the capped size as the one to restore.
    if (cappedMaximised && !wasCapped && windowState() == Qt::WindowNoState)
      cappedRestoreGeometry = geometry(); // what restoring returns to
    if (cappedMaximised)
      setWindowState(Qt::WindowNoState);
    setGeometry(*capped);
  } else {
    showMaximized();
    // Without a window manager nobody acts on the maximised state.
    if (!windowSystemMaximises() && screen)
      setGeometry(screen->availableGeometry());
  }
}

void FramelessWindow::on_maximizeButton_clicked() {
  ui->restoreButton->setVisible(true);
  ui->maximizeButton->setVisible(false);
  // Here the rule does everything, and the return keeps the window from being given the maximised
  // state that the lines below set.
  if (cappedGeometryUnderPointer() && windowSystemPlacesMaximised()) {
    applyMaximiseRule();
    return;
  }
  setWindowState(Qt::WindowMaximized);
  applyMaximiseRule();
  setWindowState(Qt::WindowMaximized);
}

void FramelessWindow::on_applicationStateChanged(Qt::ApplicationState) {
  // The rule is applied again for the screen under the pointer at that moment; a normal window is
  // left as it is.
  if (maximised() || windowState().testFlag(Qt::WindowFullScreen))
    applyMaximiseRule();
}

void FramelessWindow::on_minimizeButton_clicked() {
  ui->restoreButton->setVisible(false);
  ui->maximizeButton->setVisible(true);
  cappedMaximised = false;
  setWindowState(Qt::WindowMinimized);
}

void FramelessWindow::on_restoreButton_clicked() {
  ui->restoreButton->setVisible(false);
  ui->maximizeButton->setVisible(true);
  // Read before it is cleared, as it decides whether the saved geometry is put back. The normal
  // state is set first, so the geometry applies to a normal window.
  const bool wasCapped = cappedMaximised;
  cappedMaximised = false;
  setWindowState(Qt::WindowNoState);
  if (wasCapped && cappedRestoreGeometry.isValid())
    setGeometry(cappedRestoreGeometry);
  show();
}

void FramelessWindow::on_closeButton_clicked() {
  // Nothing is closed here; that is left to whoever receives the signal.
  emit requestClose();
}

void FramelessWindow::on_windowTitlebar_doubleClicked() {
  if (maximised() || windowState().testFlag(Qt::WindowFullScreen))
    on_restoreButton_clicked();
  else if (windowState() == Qt::WindowNoState)
    on_maximizeButton_clicked();
}

bool FramelessWindow::eventFilter(QObject* watched, QEvent* event) {
  // The filter watches and passes events on. A press counts only on the window itself, so one on a
  // child starts no resize, but a release on any object ends a drag already begun.
  if (!maximised()) {
    switch (event->type()) {
    case QEvent::MouseMove:
      handleBorderDrag(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseButtonPress:
      if (watched == this)
        mousePressEvent(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseButtonRelease:
      if (buttonDown)
        mouseReleaseEvent(static_cast<QMouseEvent*>(event));
      break;
    default:
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FramelessWindow::setEdges(bool top, bool left, bool right, bool bottom) {
  resizeTop = top;
  resizeLeft = left;
  resizeRight = right;
  resizeBottom = bottom;
}

void FramelessWindow::mousePressEvent(QMouseEvent* event) {
  if (maximised())
    return;
  buttonDown = true;
  // Every move of the drag is worked out from this geometry, not from the last one, so steps do
  // not add up.
  pressGeometry = geometry();
  const QPoint global = mapToGlobal(event->pos());
  const ResizeZone zone = resizeZoneAt(frameGeometry(), global, borderWidth);
  // buttonDown stays set with no edge chosen, so moves until the release change neither cursor nor
  // size.
  if (zone == ResizeZone::None)
    return;
  const ResizeEdges e = resizeEdgesOf(zone);
  setEdges(e.top, e.left, e.right, e.bottom);
  setCursor(resizeCursorOf(zone));

  // Wayland places windows itself; it resizes from the same edges.
  if (windowSystemMovesWindows() && windowHandle()) {
    Qt::Edges edges;
    if (e.top)
      edges |= Qt::TopEdge;
    if (e.left)
      edges |= Qt::LeftEdge;
    if (e.right)
      edges |= Qt::RightEdge;
    if (e.bottom)
      edges |= Qt::BottomEdge;
    // On success the window system runs the drag, so the state is cleared and handleBorderDrag
    // does not resize as well. On failure the frame goes on resizing itself.
    if (windowHandle()->startSystemResize(edges)) {
      buttonDown = false;
      setEdges(false, false, false, false);
    }
  }
}

void FramelessWindow::mouseReleaseEvent(QMouseEvent*) {
  if (maximised())
    return;
  buttonDown = false;
  if (resizeTop || resizeLeft || resizeRight || resizeBottom)
    setCursor(Qt::ArrowCursor);
  setEdges(false, false, false, false);
}

void FramelessWindow::handleBorderDrag(QMouseEvent* event) {
  if (maximised())
    return;
  // The event may belong to any widget, so only the global position can be compared with the
  // frame.
  const QPoint global = event->globalPos();
  // With no button down this is only hovering: the cursor shows which zone a press would take, and
  // an arrow outside them.
  if (!buttonDown) {
    const ResizeZone zone = resizeZoneAt(frameGeometry(), global, borderWidth);
    if (zone == ResizeZone::None)
      setEdges(false, false, false, false);
    setCursor(resizeCursorOf(zone));
    return;
  }
  ResizeEdges e;
  e.top = resizeTop;
  e.left = resizeLeft;
  e.right = resizeRight;
  e.bottom = resizeBottom;
  // A refused move gives no value, and the frame keeps the last geometry that was accepted.
  if (const std::optional<QRect> r =
          draggedGeometry(pressGeometry, e, global, QApplication::desktop()->size()))
    setGeometry(*r);
}
