// Window-mode start-up, run whole: which notice shows, whether the splash and
// the frame follow, and the exit status. One scenario per process, named by
// the first argument; the answer to each notice is given by a probe that the
// application object installs on its construction. The sigterm scenario runs
// a test on the first source listed and sends the process SIGTERM during it.
#include "app/windowmode.h"

#include "charts/customplot.h"
#include "charts/customsourcebutton.h"
#include "mainwindow/ndiwindow.h"
#include "widgets/custommessagebox.h"
#include "widgets/framelesswindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplashScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

QString scenario;
QStringList seen; // "box", "splash", "frame" in the order they were shown
QString boxTitleLine, boxMessage;
bool highDpiScaling = false, highDpiPixmaps = false;
// Seen on the frame just before it was asked to close.
bool frameMaximized = false, splashGone = false;
QFont appFont;
QString sourceTitle, sourcePlaceholder, sourceTip;

// The screen scenarios: whether the frame fits the screen and every control
// of the SINGLE and the MULTIPLE page shows on it without scrolling, seen
// once both pages have been looked at (or after 20 s).
QRect frameRect, screenRect;
QSize frameMinimum;
bool testReachable = false, panelsScroll = false;
QStringList outside;      // controls not wholly on the screen
QStringList hiddenLegend; // legend buttons of 8 receivers not wholly shown
int nameColumn = -1;      // the status table's name column, MULTIPLE
bool compactArrangement = false;

// The controls a person uses or reads, visible on the current pages.
QList<QWidget*> shownControls(QWidget* root) {
  QList<QWidget*> controls;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                         qobject_cast<QLabel*>(w) || qobject_cast<QTableWidget*>(w) ||
                         qobject_cast<CustomPlot*>(w) || w->objectName() == "progress_viewer" ||
                         w->objectName() == "loadTrack" || w->objectName() == "lblDefaultImage";
    // Inside a chart only its header's buttons; the 0 x 0 placeholders of the form do not count.
    if (control && w->isVisible() && w->width() > 0 && w->height() > 0 && w->window() == root->window())
      controls << w;
  }
  return controls;
}

void lookAtPage(FramelessWindow* frame) {
  screenRect = frame->screen()->availableGeometry();
  for (QWidget* w : shownControls(frame)) {
    const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
    if (!screenRect.contains(global) && !outside.contains(name))
      outside << name;
  }
}

void watchFit(FramelessWindow* frame) {
  auto* poll = new QTimer(frame);
  auto* clock = new QElapsedTimer;
  auto* step = new int(0);
  clock->start();
  QObject::connect(poll, &QTimer::timeout, frame, [=] {
    frameRect = frame->frameGeometry();
    frameMinimum = frame->minimumSize();
    screenRect = frame->screen()->availableGeometry();
    auto* scroll = frame->findChild<QScrollArea*>("centralScroll");
    auto* test = frame->findChild<QWidget*>("btn_test");
    if (!scroll || !test)
      return;
    panelsScroll = panelsScroll || scroll->verticalScrollBar()->isVisible() ||
                   scroll->horizontalScrollBar()->isVisible();
    testReachable = screenRect.contains(QRect(test->mapToGlobal(QPoint(0, 0)), test->size()));
    if (!screenRect.contains(frameRect) && clock->elapsed() < 20000)
      return;
    auto* window = frame->findChild<NDIWindow*>();
    compactArrangement = window->height() < NDIWindow::compactBelowHeight();
    if (*step == 0) {
      // A SINGLE test of eight receivers, as its charts show it.
      for (auto* plot : {frame->findChild<CustomPlot*>("fpsPlot"), frame->findChild<CustomPlot*>("pingPlot")})
        plot->setMetaInfo(60, 90, 8);
    } else if (*step == 1) {
      lookAtPage(frame);
      for (auto* plot :
           {frame->findChild<CustomPlot*>("fpsPlot"), frame->findChild<CustomPlot*>("pingPlot")}) {
        auto* legend = plot->findChild<QScrollArea*>();
        const QRect shown(legend->viewport()->mapToGlobal(QPoint()), legend->viewport()->size());
        for (CustomSourceButton* button : plot->sourceButtons)
          if (!shown.contains(QRect(button->mapToGlobal(QPoint()), button->size())))
            hiddenLegend << plot->objectName() + "/" + button->objectName();
      }
      frame->findChild<QAbstractButton*>("multiOption")->click();
    } else if (*step == 2) {
      lookAtPage(frame);
      nameColumn = frame->findChild<QTableWidget*>("tblStatus")->columnWidth(1);
      poll->stop();
      emit frame->requestClose();
    }
    ++*step;
  });
  poll->start(300);
}

// The sigterm scenario: TEST on the first source listed, SIGTERM once frames
// come; the window ends the test, writes its record and closes by itself.
int framesSeen = 0;
bool terminated = false;

void testThenTerminate(FramelessWindow* frame) {
  auto* poll = new QTimer(frame);
  QObject::connect(poll, &QTimer::timeout, frame, [=] {
    auto* window = frame->findChild<NDIWindow*>();
    auto* test = frame->findChild<QToolButton*>("btn_test");
    if (frame->findChild<QComboBox*>("sourceList")->count() == 0 || !test->isEnabled())
      return;
    poll->stop();
    frame->findChild<QComboBox*>("timeList")->setCurrentIndex(4);
    QObject::connect(window, &NDIWindow::frameRender, frame, [] {
      if (++framesSeen == 50 && !terminated) {
        terminated = true;
        ::kill(::getpid(), SIGTERM);
      }
    });
    test->click();
  });
  poll->start(300);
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
      if (scenario == "sigterm") {
        testThenTerminate(frame);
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
        auto* sources = frame->findChild<QComboBox*>("sourceList");
        sourceTitle = frame->findChild<QLabel*>("label_source")->text();
        sourcePlaceholder = sources->placeholderText();
        sourceTip = sources->toolTip();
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

int check(bool ok, const char* what) {
  if (!ok)
    std::fprintf(stderr, "FAIL: %s (seen: %s; box: %s / %s)\n", what, qPrintable(seen.join(',')),
                 qPrintable(boxTitleLine), qPrintable(boxMessage));
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  scenario = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
  // The records of the sigterm scenario go below a home of its own.
  QTemporaryDir home;
  if (scenario == "sigterm") {
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  }
  WindowStartupChecks checks;
  char* programArgs[] = {argv[0], nullptr};
  const int status = runWindowMode(1, programArgs, checks);

  // The ndi- scenarios run where no NDI runtime can be loaded (CTest sets
  // TAVO_NDI_RUNTIME=system): the notice gives the loader's reason.
  const QString ndiMessage =
      "No NDI runtime could be loaded, so NDI sources can be neither found nor tested. "
      "Reason: system (no NDI runtime found: looked for libndi.so.6, libndi.so.5 in "
      "$NDI_RUNTIME_DIR_V6, $NDI_RUNTIME_DIR_V5 and the library search path)";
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
    // The window says so where the sources would be, and searches for nothing.
    failures += check(sourceTitle == "NDI SOURCES", qPrintable("no search for ever: " + sourceTitle));
    failures += check(sourcePlaceholder == "No NDI runtime could be loaded",
                      qPrintable("the source list says so: " + sourcePlaceholder));
    failures += check(sourceTip == ndiMessage, qPrintable("and why: " + sourceTip));
  } else if (scenario == "plain" || scenario == "plain-scaled") {
    failures += check(seen == QStringList({"splash", "frame"}), "splash, then frame, no notice");
    failures += check(frameMaximized, "the frame maximised");
    failures += check(splashGone, "the splash gone once the frame shows");
    failures += check(appFont.family() == "Kumbh Sans" && appFont.weight() == QFont::Bold,
                      "Kumbh Sans Bold as the application font");
    // A scale factor from the environment turns the toolkit's own scaling off.
    failures += check(highDpiScaling == (scenario == "plain"), "high-DPI scaling unless a scale is set");
    failures += check(highDpiPixmaps, "high-DPI pixmaps always");
  } else if (scenario.endsWith("-screen")) {
    // A laptop's 1366 x 768 or 1280 x 800: the frame takes the screen's size
    // and the compact arrangement; at 1920 x 1080 the window is as it was.
    const bool laptop = scenario != "full-hd-screen";
    failures += check(screenRect.contains(frameRect), "the frame within the screen");
    failures += check(!panelsScroll && testReachable, "no scroll bar, TEST in view");
    failures +=
        check(outside.isEmpty(), qPrintable("every control on the screen; not: " + outside.join(", ")));
    failures += check(hiddenLegend.isEmpty(), qPrintable("every legend button of 8 receivers shown; not: " +
                                                         hiddenLegend.join(", ")));
    failures +=
        check(nameColumn >= 160, qPrintable(QString("the name column %1 px, at least 160").arg(nameColumn)));
    failures += check(compactArrangement == laptop, "the compact arrangement on a laptop's screen only");
    if (!laptop)
      failures += check(frameMinimum == QSize(1280, 840), "the frame's minimum 1280 x 840");
  } else if (scenario == "sigterm") {
    // Ended by the signal like STOP: the rows kept, judged, the summary says so.
    const QDir folder(home.path() + "/Documents/Korvane/Tavo");
    const QStringList records = folder.entryList({"*.csv"}, QDir::Files);
    failures += check(terminated && framesSeen >= 50, "frames came, then SIGTERM");
    failures += check(records.size() == 1 && !records.value(0).contains("recording"),
                      qPrintable("one record: " + records.join(", ")));
    QFile summary(folder.filePath(QString(records.value(0)).replace(".csv", ".json")));
    const QJsonObject json = summary.open(QIODevice::ReadOnly)
                                 ? QJsonDocument::fromJson(summary.readAll()).object()
                                 : QJsonObject();
    failures += check(json.value("endReason").toString() == "interrupted",
                      qPrintable("ended as interrupted: " + json.value("endReason").toString()));
    failures += check(json.value("receivers").toArray().first().toObject().value("frames").toInt() >= 25,
                      "the receiver's frames in the summary");
  } else {
    failures += check(false, "a known scenario");
  }
  std::fprintf(stderr, "%s: %s\n", qPrintable(scenario), failures ? "FAILED" : "passed");
  return failures ? 1 : 0;
}
