// Pictures of revision mode for a person to look at: prompt.png (the box
// that opens it) and revision.png (the window after loading FILE, or a
// generated SINGLE test of four receivers when FILE is not given) in FOLDER.
// Run it on a display in a network namespace, for example (one line):
//   xvfb-run -a -s '-screen 0 1920x1080x24' tests/run-isolated.sh
//     build/tests/mainwindow/datafile_screenshot /tmp/shots [FILE]
#include "mainwindow/datafile.h"
#include "mainwindow/ndiwindow.h"
#include "widgets/custommessagebox.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdio>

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

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: datafile_screenshot FOLDER [FILE]\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(folder.path());
  QString file = argc == 3 ? QString::fromLocal8Bit(argv[2]) : folder.filePath(QStringLiteral("single.tvx"));
  if (argc == 2) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(singleTestOfFourReceivers()) < 0)
      return 1;
  }
  const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(":/font/KumbhSans-Bold.ttf"));
  QFont font(QFontDatabase::applicationFontFamilies(fontId).value(0));
  font.setWeight(QFont::Bold);
  QApplication::setFont(font);

  NDIWindow window;
  window.resize(1920, 1040);
  window.show();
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
