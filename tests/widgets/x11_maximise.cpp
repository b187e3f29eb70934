#include "widgets/framelesswindow.h"
#include "widgets/windowsystem.h"

#include <QToolButton>
#include <QtTest>

// Runs on a 2560 x 1440 Xvfb with openbox: a window manager places maximised
// windows itself, in the work area's corner.
class TestX11Maximise : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cappedFrameIsCentred();
};

void TestX11Maximise::initTestCase() {
  QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
  // The window manager starts beside the test; the probe's answer is kept
  // for the process, so ask only once it is there.
  QTRY_VERIFY_WITH_TIMEOUT(x11WindowManagerRunning(), 30000);
  QVERIFY(windowSystemPlacesMaximised());
}

void TestX11Maximise::cappedFrameIsCentred() {
  FramelessWindow frame;
  frame.setGeometry(100, 120, 1280, 840);
  frame.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frame, 30000));
  QTRY_COMPARE_WITH_TIMEOUT(frame.geometry(), QRect(100, 120, 1280, 840), 20000);
  frame.on_maximizeButton_clicked();
  QVERIFY(!frame.findChild<QToolButton*>("restoreButton")->isHidden());
  QTRY_COMPARE_WITH_TIMEOUT(frame.geometry(), QRect(320, 180, 1920, 1080), 20000);
  // Give the window manager time to act on anything still queued.
  QTest::qWait(1000);
  QCOMPARE(frame.geometry(), QRect(320, 180, 1920, 1080));

  // Maximised as far as the frame is concerned: the edges do not resize it.
  const QPoint local(5, frame.height() / 2);
  QTest::mousePress(&frame, Qt::LeftButton, Qt::NoModifier, local);
  QCOMPARE(frame.cursor().shape(), Qt::ArrowCursor);
  QTest::mouseRelease(&frame, Qt::LeftButton, Qt::NoModifier, local);

  // A double click on the title bar restores it, to where it was.
  QTest::mouseDClick(frame.findChild<QWidget*>("windowTitlebar"), Qt::LeftButton, Qt::NoModifier,
                     QPoint(400, 30));
  QVERIFY(frame.findChild<QToolButton*>("restoreButton")->isHidden());
  QVERIFY(!frame.findChild<QToolButton*>("maximizeButton")->isHidden());
  QTRY_COMPARE_WITH_TIMEOUT(frame.geometry(), QRect(100, 120, 1280, 840), 20000);
  QTest::mousePress(&frame, Qt::LeftButton, Qt::NoModifier, local);
  QCOMPARE(frame.cursor().shape(), Qt::SizeHorCursor);
  QTest::mouseRelease(&frame, Qt::LeftButton, Qt::NoModifier, local);
}

QTEST_MAIN(TestX11Maximise)
#include "x11_maximise.moc"
