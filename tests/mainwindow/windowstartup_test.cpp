// Window-mode start-up, run whole: which notice shows, whether the splash and
// the frame follow, and the exit status. One scenario per process, named by
// the first argument; the answer to each notice is given by a probe that the
// application object installs on its construction.
#include "app/windowmode.h"

#include "widgets/custommessagebox.h"
#include "widgets/framelesswindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplashScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

namespace {

QString scenario;
QStringList seen; // "box", "splash", "frame" in the order they were shown
QString boxTitleLine, boxMessage;
bool highDpiScaling = false, highDpiPixmaps = false;
// Seen on the frame just before it was asked to close.
bool frameMaximized = false, splashGone = false;
QFont appFont;

// The screen scenarios: whether the frame fits the screen and TEST can be
// scrolled into view, seen once both hold (or after 20 s).
QRect frameRect, screenRect;
QSize frameMinimum;
bool testReachable = false, panelsScroll = false;

void watchFit(FramelessWindow* frame) {
  auto* poll = new QTimer(frame);
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(poll, &QTimer::timeout, frame, [=] {
    frameRect = frame->frameGeometry();
    frameMinimum = frame->minimumSize();
    screenRect = frame->screen()->availableGeometry();
    auto* scroll = frame->findChild<QScrollArea*>("centralScroll");
    auto* test = frame->findChild<QWidget*>("btn_test");
    if (scroll && test) {
      scroll->ensureWidgetVisible(test);
      testReachable = screenRect.contains(QRect(test->mapToGlobal(QPoint(0, 0)), test->size()));
      panelsScroll = scroll->verticalScrollBar()->isVisible() || scroll->horizontalScrollBar()->isVisible();
    }
    if ((screenRect.contains(frameRect) && testReachable) || clock->elapsed() > 20000) {
      poll->stop();
      emit frame->requestClose();
    }
  });
  poll->start(100);
}

class Probe : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show)
      return false;
    if (auto* box = qobject_cast<CustomMessageBox*>(object)) {
      seen << "box";
      boxTitleLine = box->findChild<QLabel*>("lblText")->text();
      boxMessage = box->findChild<QLabel*>("lblText1_1")->text();
      QTimer::singleShot(200, box, [box] {
        if (scenario.endsWith("escape"))
          QTest::keyClick(box, Qt::Key_Escape);
        else
          box->findChild<QToolButton*>("btnOk")->click();
      });
    } else if (qobject_cast<QSplashScreen*>(object)) {
      seen << "splash";
    } else if (auto* frame = qobject_cast<FramelessWindow*>(object)) {
      seen << "frame";
      if (scenario.endsWith("-screen")) {
        watchFit(frame);
        return false;
      }
      // Close as the frame's close button would; the window decides when.
      QTimer::singleShot(500, frame, [frame] {
        frameMaximized = frame->windowState().testFlag(Qt::WindowMaximized);
        splashGone = true;
        for (QWidget* top : QApplication::topLevelWidgets())
          if (qobject_cast<QSplashScreen*>(top) && top->isVisible())
            splashGone = false;
        appFont = QApplication::font();
        emit frame->requestClose();
      });
    }
    return false;
  }
};

void installProbe() {
  highDpiScaling = QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling);
  highDpiPixmaps = QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps);
  qApp->installEventFilter(new Probe(qApp));
}
Q_COREAPP_STARTUP_FUNCTION(installProbe)

bool ndiFails() {
  return false;
}

int check(bool ok, const char* what) {
  if (!ok)
    std::fprintf(stderr, "FAIL: %s (seen: %s; box: %s / %s)\n", what, qPrintable(seen.join(',')),
                 qPrintable(boxTitleLine), qPrintable(boxMessage));
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  scenario = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
  WindowStartupChecks checks;
  if (scenario.startsWith("ndi-"))
    checks.ndiInitialize = &ndiFails;
  char* programArgs[] = {argv[0], nullptr};
  const int status = runWindowMode(1, programArgs, checks);

  const QString ndiMessage = "This computer can't test NDI performance because the CPU is not sufficient.";
  int failures = check(status == 0, "exit status 0");
  if (scenario == "no-opengl") {
    failures += check(seen == QStringList{"box"}, "the notice alone, no splash, no frame");
    failures += check(boxTitleLine == "FAIL" && boxMessage == "This machine doesn't support OpenGL.",
                      "the OpenGL notice");
  } else if (scenario == "ndi-ok") {
    failures += check(seen == QStringList{"box"}, "the notice alone, no splash, no frame");
    failures += check(boxTitleLine == "FAIL" && boxMessage == ndiMessage, "the NDI notice");
  } else if (scenario == "ndi-escape") {
    failures += check(seen == QStringList({"box", "splash", "frame"}), "notice, then splash, then frame");
    failures += check(boxMessage == ndiMessage, "the NDI notice");
  } else if (scenario == "plain" || scenario == "plain-scaled") {
    failures += check(seen == QStringList({"splash", "frame"}), "splash, then frame, no notice");
    failures += check(frameMaximized, "the frame maximised");
    failures += check(splashGone, "the splash gone once the frame shows");
    failures += check(appFont.family() == "Kumbh Sans" && appFont.weight() == QFont::Bold,
                      "Kumbh Sans Bold as the application font");
    // A scale factor from the environment turns the toolkit's own scaling off.
    failures += check(highDpiScaling == (scenario == "plain"), "high-DPI scaling unless a scale is set");
    failures += check(highDpiPixmaps, "high-DPI pixmaps always");
  } else if (scenario == "small-screen") {
    // 1366 x 768: the frame takes the screen's size, the panels scroll to TEST.
    failures += check(screenRect.contains(frameRect), "the frame within the screen");
    failures += check(testReachable, "TEST scrolled into view");
  } else if (scenario == "full-hd-screen") {
    failures += check(frameMinimum == QSize(1280, 840), "the frame's minimum 1280 x 840");
    failures += check(!panelsScroll && testReachable, "no scroll bar, TEST in view");
  } else {
    failures += check(false, "a known scenario");
  }
  std::fprintf(stderr, "%s: %s\n", qPrintable(scenario), failures ? "FAILED" : "passed");
  return failures ? 1 : 0;
}
