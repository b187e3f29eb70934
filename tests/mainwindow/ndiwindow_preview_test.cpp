// The preview in the window, driven as a person would: a running tavo-source,
// TEST pressed in SINGLE mode, the picture of the first receiver drawn in the
// PREVIEW panel; STOP, then the window's close, which waits for the pacing
// thread too. With an argument, the window's picture as the X server shows it
// while it previews is saved there, for a person to look at:
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb tests/run-isolated.sh
//     build/tests/mainwindow/ndiwindow_preview_test preview.png
#include "mainwindow/ndiwindow.h"
#include "preview/videoglpreview.h"
#include "sourceprocess.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

QString picturePath;

bool near(QRgb got, const QColor& want) {
  return qAbs(qRed(got) - want.red()) <= 16 && qAbs(qGreen(got) - want.green()) <= 16 &&
         qAbs(qBlue(got) - want.blue()) <= 16;
}

// Whether the picture shows the test pattern's bars along the row at `y`.
bool showsBars(const QImage& image, int y) {
  for (const QColor& bar :
       {QColor(191, 191, 0), QColor(0, 191, 191), QColor(191, 0, 191), QColor(0, 0, 191)}) {
    bool seen = false;
    for (int x = 0; x < image.width() && !seen; ++x)
      seen = near(image.pixel(x, y), bar);
    if (!seen)
      return false;
  }
  return true;
}

} // namespace

class TestWindowPreview : public QObject {
  Q_OBJECT

private slots:
  void previewsTheRunningTest_data();
  void previewsTheRunningTest();
};

void TestWindowPreview::previewsTheRunningTest_data() {
  QTest::addColumn<bool>("stopFirst");
  QTest::newRow("STOP, then close") << true;
  QTest::newRow("closed while it previews") << false;
}

void TestWindowPreview::previewsTheRunningTest() {
  QFETCH(bool, stopFirst);
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "Preview Cam", "--size", "1280x720", "--rate", "30", "--codec", "raw"}),
           qPrintable(sender.error()));

  NDIWindow window;
  window.resize(1920, 1040);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
  auto* sourceList = window.findChild<QComboBox*>("sourceList");
  auto* previewList = window.findChild<QComboBox*>("cmbPreviewSources");
  auto* preview = window.findChild<VideoGlPreview*>("vidGlPreview");
  auto* testButton = window.findChild<QToolButton*>("btn_test");
  QTRY_VERIFY_WITH_TIMEOUT(sourceList->count() >= 1, 60000);

  int paints = 0; // every paint the pacing asks for ends with this signal
  connect(preview, &VideoGlPreview::finishedToRenderPixmap, this, [&] { ++paints; });
  testButton->click();
  QTRY_COMPARE_WITH_TIMEOUT(testButton->text(), QString("STOP"), 30000);
  QCOMPARE(previewList->currentText(), QString("1"));
  QVERIFY(window.findChild<QWidget*>("widPreviewWrapper")->isVisible());
  QVERIFY(!window.findChild<QLabel*>("lblDefaultImage")->isVisible());

  // The pacing thread's repaints put the first receiver's frames on screen:
  // read from the X server, not from the widget (a grab would paint itself).
  auto onScreen = [&] {
    const QPoint at = preview->mapTo(&window, QPoint(0, 0));
    return window.screen()
        ->grabWindow(window.winId(), at.x(), at.y(), preview->width(), preview->height())
        .toImage();
  };
  QTRY_VERIFY_WITH_TIMEOUT(showsBars(onScreen(), preview->height() / 6), 60000);
  const QSize size = preview->size();
  QVERIFY2(qAbs(size.width() * 9 - size.height() * 16) <= 16,
           qPrintable(QString("%1 x %2").arg(size.width()).arg(size.height())));
  // The pattern moves: paced paints of new frames change the picture on screen.
  const QImage first = onScreen();
  const int before = paints;
  QTRY_VERIFY_WITH_TIMEOUT(paints >= before + 10, 60000);
  QTRY_VERIFY_WITH_TIMEOUT(onScreen() != first, 60000);
  if (!picturePath.isEmpty() && stopFirst)
    QVERIFY(window.screen()->grabWindow(window.winId()).save(picturePath));

  if (stopFirst) {
    // NONE shows the no-source picture again.
    previewList->setCurrentIndex(0);
    QVERIFY(window.findChild<QLabel*>("lblDefaultImage")->isVisible());
    testButton->click(); // STOP
    QTRY_COMPARE_WITH_TIMEOUT(testButton->text(), QString("TEST"), 60000);
  }

  // The close waits for the receivers, the sampler and the preview's pacing.
  QSignalSpy closed(&window, &NDIWindow::closeWindow);
  window.requestClose();
  QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 60000);
}

int main(int argc, char** argv) {
  // The record STOP writes goes to a documents folder of the test's own.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  QApplication app(argc, argv);
  const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(":/font/KumbhSans-Bold.ttf"));
  QFont font(QFontDatabase::applicationFontFamilies(fontId).value(0));
  font.setWeight(QFont::Bold);
  QApplication::setFont(font);
  if (argc > 1)
    picturePath = QString::fromLocal8Bit(argv[1]);
  TestWindowPreview test;
  return QTest::qExec(&test, QStringList{argv[0]});
}

#include "ndiwindow_preview_test.moc"
