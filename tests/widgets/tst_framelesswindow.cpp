/*
 * Exercises a FramelessWindow through real events: presses, hand-made moves and releases sent to
 * the frame or its children, with the resulting geometry and cursor compared. Dragging an edge
 * resizes, dragging the title bar moves, and double clicks on the bar switch between maximised and
 * normal. Windows are shown and waited for before events are sent. Geometry changes are polled, as
 * the window system may apply them late.
 */
#include "widgets/framelesswindow.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// The frame as a whole: its form, its buttons and a real drag through the
// application-wide event filter.
class TestFramelessWindow : public QObject {
  Q_OBJECT

private slots:
  void form();
  void closeOnlyAsks();
  void edgeDragResizes_data();
  void edgeDragResizes();
  void maximisedIgnoresEdges();
  void titleBarDragsAndToggles();
};

void TestFramelessWindow::form() {
  FramelessWindow frame;
  QCOMPARE(frame.size(), QSize(1280, 840));
  QCOMPARE(frame.minimumSize(), QSize(1280, 840));
  QCOMPARE(frame.maximumSize(), QSize(1920, 1080));
  QVERIFY(frame.windowFlags().testFlag(Qt::FramelessWindowHint));
  // These names are a contract: other code and tests find the children by them. On failure the
  // missing name is printed.
  for (const char* name :
       {"windowFrame", "windowTitlebar", "widget_2", "btnLogo", "widget", "lblLogo", "minimizeButton",
        "restoreButton", "maximizeButton", "closeButton", "windowContent"})
    QVERIFY2(frame.findChild<QWidget*>(QLatin1String(name)), name);
  // isHidden() reports an explicit hide, so it works here although the frame was never shown;
  // isVisible() would be false for every child.
  QVERIFY(frame.findChild<QToolButton*>("restoreButton")->isHidden());
  QVERIFY(!frame.findChild<QLabel*>("lblLogo")->pixmap(Qt::ReturnByValue).isNull());

  frame.setWindowTitle("TAVO");
  QCOMPARE(frame.findChild<QToolButton*>("btnLogo")->text(), QString("TAVO"));

  auto* content = new QLabel("content");
  // The new parent takes ownership, so the label allocated above is deleted with the frame.
  frame.addContentWidget(content);
  QCOMPARE(content->parentWidget(), frame.findChild<QWidget*>("windowContent"));
}

void TestFramelessWindow::closeOnlyAsks() {
  FramelessWindow frame;
  frame.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frame, 30000));
  QSignalSpy spy(&frame, &FramelessWindow::requestClose);
  QTest::mouseClick(frame.findChild<QToolButton*>("closeButton"), Qt::LeftButton);
  QCOMPARE(spy.count(), 1);
  // The button must emit a request and leave the window open, so that whoever receives the signal
  // decides.
  QVERIFY(frame.isVisible());
}

void TestFramelessWindow::edgeDragResizes_data() {
  // The edge zones lie over the content's margin: a press there reaches the
  // frame only by passing up from the widget under the pointer.
  QTest::addColumn<QString>("receiver");
  QTest::newRow("the frame") << QString();
  QTest::newRow("the content margin") << "windowContent";
}

void TestFramelessWindow::edgeDragResizes() {
  QFETCH(QString, receiver);
  FramelessWindow frame;
  frame.setGeometry(10, 20, 1280, 840);
  frame.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frame, 30000));
  // Read back after showing, because a window manager may place the window elsewhere than asked.
  const QRect start = frame.geometry();
  QWidget* target = receiver.isEmpty() ? &frame : frame.findChild<QWidget*>(receiver);
  QVERIFY(target);

  // Press 15 px inside the right edge, drag 100 px right, release.
  const QPoint local(start.width() - 15, start.height() / 2);
  // Translates the same point into the receiver's coordinates, so both rows press at the same
  // place on the screen.
  const QPoint at = target->mapFrom(&frame, local);
  QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, at);
  QCOMPARE(frame.cursor().shape(), Qt::SizeHorCursor);
  // Built by hand to carry the held left button and a global position that matches the local one.
  // For a move, the button that caused the event is NoButton.
  QMouseEvent move(QEvent::MouseMove, at + QPoint(100, 0), target->mapToGlobal(at + QPoint(100, 0)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at + QPoint(100, 0));

  // The edge jumps to the pointer instead of keeping the grip distance: pressed at x 1265 and
  // moved by 100, the pointer is at 1365, which becomes the width.
  QTRY_COMPARE_WITH_TIMEOUT(frame.geometry(), QRect(start.x(), start.y(), 1280 + 100 - 15, 840), 20000);
  QCOMPARE(frame.cursor().shape(), Qt::ArrowCursor);
}

void TestFramelessWindow::maximisedIgnoresEdges() {
  FramelessWindow frame;
  frame.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frame, 30000));
  frame.on_maximizeButton_clicked();
  QVERIFY(frame.isMaximized());
  QVERIFY(!frame.findChild<QToolButton*>("restoreButton")->isHidden());
  QVERIFY(frame.findChild<QToolButton*>("maximizeButton")->isHidden());

  const QRect before = frame.geometry();
  // Five pixels from the left edge would be a resize zone in a normal window; the unchanged arrow
  // cursor shows that the press was ignored while maximised.
  const QPoint local(5, frame.height() / 2);
  QTest::mousePress(&frame, Qt::LeftButton, Qt::NoModifier, local);
  QCOMPARE(frame.cursor().shape(), Qt::ArrowCursor);
  QMouseEvent move(QEvent::MouseMove, local + QPoint(-100, 0), frame.mapToGlobal(local + QPoint(-100, 0)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frame, &move);
  QTest::mouseRelease(&frame, Qt::LeftButton, Qt::NoModifier, local);
  QCOMPARE(frame.geometry(), before);
}

void TestFramelessWindow::titleBarDragsAndToggles() {
  FramelessWindow frame;
  frame.setGeometry(10, 20, 1280, 840);
  frame.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frame, 30000));
  auto* bar = frame.findChild<QWidget*>("windowTitlebar");
  const QPoint start = frame.pos();

  const QPoint grip(400, 30);
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
  // The global position moves by (-7, 25), and the frame has to move by just that much, whatever
  // the grip point.
  QMouseEvent move(QEvent::MouseMove, grip + QPoint(-7, 25), bar->mapToGlobal(grip) + QPoint(-7, 25),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &move);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, grip + QPoint(-7, 25));
  QTRY_COMPARE_WITH_TIMEOUT(frame.pos(), start + QPoint(-7, 25), 20000);

  // A move after the release does nothing.
  QMouseEvent later(QEvent::MouseMove, grip, bar->mapToGlobal(grip), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(bar, &later);
  QCOMPARE(frame.pos(), start + QPoint(-7, 25));

  // Double clicks reach the frame's slot by name: maximise, then restore.
  QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, grip);
  QVERIFY(frame.isMaximized());
  QVERIFY(!frame.findChild<QWidget*>("restoreButton")->isHidden());
  QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, grip);
  // The second double click must undo the first, and the two buttons have to swap back with it.
  QVERIFY(!frame.isMaximized());
  QVERIFY(frame.findChild<QWidget*>("restoreButton")->isHidden());
  QVERIFY(!frame.findChild<QWidget*>("maximizeButton")->isHidden());
}

QTEST_MAIN(TestFramelessWindow)
#include "tst_framelesswindow.moc"
