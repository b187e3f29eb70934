// Pictures of the charts for a person to look at, in FOLDER:
//   charts_screenshot FOLDER revision [FILE]
//     prompt.png (the box that opens revision mode) and revision.png (the
//     window after loading FILE, or a generated SINGLE test of four receivers)
//   charts_screenshot FOLDER single
//     a one-minute SINGLE test of four receivers on the first source found:
//     single.png when it has ended, single-raw.png with the raw curves on and
//     the mouse over the FPS chart
// Run it on a display in a network namespace with a source, for example
// (one line):
//   xvfb-run -a -s '-screen 0 1920x1080x24' tests/run-isolated.sh sh -c
//     'build/bin/tavo-source --name Cam & build/tests/mainwindow/charts_screenshot /tmp/shots single'
// (the record of the test goes to $HOME/Documents/Korvane/Tavo).
#include "charts/customplot.h"
#include "mainwindow/datafile.h"
#include "mainwindow/ndiwindow.h"
#include "widgets/custommessagebox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

void settle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// One minute of four receivers at about 60 fps, a few frames late now and then.
QByteArray singleTestOfFourReceivers() {
  DataBlock fps{"FPSCHART", 60, 90, {}};
  DataBlock ping{"PINGCHART", 60, 10, {}};
  for (int r = 0; r < 4; ++r) {
    QVector<double> rates, lengths;
    for (int k = 0; k < 3600; ++k) {
      const double time = 16.683 * k + 3 * r;
      const bool late = (k + 97 * r) % 700 < 3;
      rates << time << (k < 60 ? k : 59.94 - (late ? 6 : 0) + 0.3 * std::sin(k / 40.0 + r));
      lengths << time << (late ? 33.4 : 16.68 + 0.4 * std::sin(k / 7.0 + r));
    }
    fps.series << rates;
    ping.series << lengths;
  }
  ping.maxY = 40; // the late frames raised the frame-length axis
  return DataFile::write("SINGLETEST", {fps, ping});
}

bool waitFor(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < milliseconds)
    settle(100);
  return done();
}

// Runs a one-minute SINGLE test of four receivers and takes its pictures.
int singleTest(NDIWindow& window, const QDir& folder) {
  auto* sources = window.findChild<QComboBox*>(QStringLiteral("sourceList"));
  if (!waitFor([&] { return sources->count() > 0; }, 30000)) {
    std::fprintf(stderr, "no source found\n");
    return 1;
  }
  settle(2000); // the source's probe fills its format and rate
  window.findChild<QComboBox*>(QStringLiteral("threadCount"))->setCurrentIndex(3);
  window.findChild<QComboBox*>(QStringLiteral("timeList"))->setCurrentIndex(0);
  auto* test = window.findChild<QToolButton*>(QStringLiteral("btn_test"));
  test->click();
  if (!waitFor([&] { return test->text() != QLatin1String("TEST"); }, 10000) ||
      !waitFor([&] { return test->text() == QLatin1String("TEST"); }, 180000)) {
    std::fprintf(stderr, "the test did not run to its end\n");
    return 1;
  }
  settle(1000);
  if (!window.grab().save(folder.filePath(QStringLiteral("single.png"))))
    return 1;
  auto* fps = window.findChild<CustomPlot*>(QStringLiteral("fpsPlot"));
  fps->rawButton->click();
  QMouseEvent move(QEvent::MouseMove, QPointF(fps->width() * 0.6, fps->height() / 2), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(fps, &move);
  settle(500);
  return window.grab().save(folder.filePath(QStringLiteral("single-raw.png"))) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString mode = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
  if (!((mode == QLatin1String("revision") && argc <= 4) || (mode == QLatin1String("single") && argc == 3))) {
    std::fprintf(stderr,
                 "usage: charts_screenshot FOLDER revision [FILE] | charts_screenshot FOLDER single\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(folder.path());
  const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(":/font/KumbhSans-Bold.ttf"));
  QFont font(QFontDatabase::applicationFontFamilies(fontId).value(0));
  font.setWeight(QFont::Bold);
  QApplication::setFont(font);

  NDIWindow window;
  window.resize(1920, 1040);
  window.show();
  if (mode == QLatin1String("single"))
    return singleTest(window, folder);

  QString file = argc == 4 ? QString::fromLocal8Bit(argv[3]) : folder.filePath(QStringLiteral("single.tvx"));
  if (argc == 3) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(singleTestOfFourReceivers()) < 0)
      return 1;
  }
  settle(3000);

  // The prompt, then the file dialog, answered as a person would.
  bool ok = true;
  QTimer answer;
  answer.setInterval(300);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible())
        continue;
      if (auto* box = qobject_cast<CustomMessageBox*>(top)) {
        ok = box->grab().save(folder.filePath(QStringLiteral("prompt.png"))) && ok;
        box->findChild<QToolButton*>(QStringLiteral("btnOk"))->click();
        return;
      }
      if (auto* dialog = qobject_cast<QFileDialog*>(top)) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
        static_cast<QDialog*>(dialog)->accept();
        return;
      }
    }
  });
  answer.start();
  window.findChild<QToolButton*>(QStringLiteral("btn_import"))->click();
  answer.stop();
  settle(500);
  return window.grab().save(folder.filePath(QStringLiteral("revision.png"))) && ok ? 0 : 1;
}
