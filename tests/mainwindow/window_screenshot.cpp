// Pictures of the whole screen with the program's window on it, started as the
// program starts it (frame, fitting to the screen), for a person to look at:
//   window_screenshot OUT.png idle
//     once the sources are listed
//   window_screenshot OUT.png single RECEIVERS [SECONDS]
//     SECONDS (default 12) into a SINGLE test of RECEIVERS on the first source
//   window_screenshot OUT.png multiple [SECONDS]
//     SECONDS into a MULTIPLE test of every source found
// Run it on a display of the size wanted, in a network namespace with
// sources, for example (one line):
//   xvfb-run -a -s '-screen 0 1366x768x24' tests/run-isolated.sh sh -c
//     'build/bin/tavo-source --name Cam --count 2 & build/tests/mainwindow/window_screenshot /tmp/a.png
//     single 8'
// (the record of the test goes to $HOME/Documents/Korvane/Tavo).
#include "app/windowmode.h"
#include "mainwindow/ndiwindow.h"
#include "widgets/framelesswindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>

namespace {

QString out, scenario;
int receivers = 1;
int seconds = 12;
int status = 1;

// Runs the steps one after another, each once `ready` holds (checked every
// 200 ms, at most 60 s each).
struct Script : QObject {
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  QList<Step> steps;
  QTimer poll;
  QElapsedTimer clock;
  void run() {
    connect(&poll, &QTimer::timeout, this, [this] {
      if (steps.isEmpty()) {
        poll.stop();
        return;
      }
      if (!steps.first().ready() && clock.elapsed() < 60000)
        return;
      if (!steps.first().ready())
        std::fprintf(stderr, "a step did not become ready; going on\n");
      const Step step = steps.takeFirst();
      step.act();
      clock.restart();
    });
    clock.start();
    poll.start(200);
  }
};

template <typename T> T* child(QWidget* root, const char* name) {
  return root->findChild<T*>(QString::fromLatin1(name));
}

void drive(FramelessWindow* frame) {
  auto* script = new Script;
  script->setParent(frame);
  auto* sources = child<QComboBox>(frame, "sourceList");
  auto* test = child<QToolButton>(frame, "btn_test");
  auto* since = new QElapsedTimer;
  auto grab = [frame] {
    QScreen* screen = frame->screen();
    status = screen->grabWindow(0).save(out) ? 0 : 1;
    std::printf("%s\n", qPrintable(out));
    emit frame->requestClose();
  };
  script->steps.append({[=] { return sources->count() > 0; }, [=] { since->start(); }});
  // Every probe has answered (or has had its chance).
  script->steps.append({[=] { return since->elapsed() > 3000; }, [] {}});
  if (scenario == "idle") {
    script->steps.append({[] { return true; }, grab});
  } else {
    script->steps.append({[] { return true; },
                          [=] {
                            if (scenario == "multiple") {
                              child<QRadioButton>(frame, "multiOption")->click();
                              auto* table = child<QTableWidget>(frame, "sourceTable");
                              for (int r = 0; r < table->rowCount(); ++r)
                                if (QWidget* cell = table->cellWidget(r, 0))
                                  if (auto* box = cell->findChild<QAbstractButton*>())
                                    box->click();
                            } else {
                              child<QComboBox>(frame, "threadCount")->setCurrentIndex(receivers - 1);
                            }
                            test->click();
                            since->start();
                          }});
    script->steps.append({[=] { return since->elapsed() > seconds * 1000; }, grab});
  }
  script->run();
}

class Watcher : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* frame = qobject_cast<FramelessWindow*>(object))
        if (!frame->property("driven").toBool()) {
          frame->setProperty("driven", true);
          drive(frame);
        }
    return false;
  }
};

void installWatcher() {
  qApp->installEventFilter(new Watcher(qApp));
}
Q_COREAPP_STARTUP_FUNCTION(installWatcher)

} // namespace

int main(int argc, char** argv) {
  const QString usage =
      "usage: window_screenshot OUT.png idle | single RECEIVERS [SECONDS] | multiple [SECONDS]\n";
  if (argc < 3) {
    std::fputs(qPrintable(usage), stderr);
    return 2;
  }
  out = QString::fromLocal8Bit(argv[1]);
  scenario = QString::fromLocal8Bit(argv[2]);
  if (scenario == "single" && argc >= 4) {
    receivers = qBound(1, atoi(argv[3]), 8);
    if (argc >= 5)
      seconds = atoi(argv[4]);
  } else if (scenario == "multiple" && argc >= 4) {
    seconds = atoi(argv[3]);
  } else if (scenario != "idle" && scenario != "multiple") {
    std::fputs(qPrintable(usage), stderr);
    return 2;
  }
  char* programArgs[] = {argv[0], nullptr};
  runWindowMode(1, programArgs, WindowStartupChecks());
  return status;
}
