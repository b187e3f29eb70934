// Pictures of the result strip for a person to look at, in FOLDER:
//   result_screenshot FOLDER SOURCE_PROGRAM [WIDTHxHEIGHT]
// starts three tavo-source processes, runs a SINGLE test of four receivers on
// the first to its end (pass.png), one of two receivers on the second,
// killed after three seconds (short.png), and one of two on the third, which
// itself skips every tenth frame (source.png), the window at WIDTHxHEIGHT
// (default 1920x1040). Run it on a display in a network namespace, e.g.
//   xvfb-run -a -s '-screen 0 1920x1080x24' tests/run-isolated.sh
//     build/tests/mainwindow/result_screenshot /tmp/shots build/bin/tavo-source 1366x728
// (the records go to $HOME/Documents/Korvane/Tavo; a test minute lasts 6 s).
#include "mainwindow/ndiwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QProcess>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>

namespace {

void settle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

bool waitFor(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < milliseconds)
    settle(100);
  return done();
}

// One SINGLE test of `receivers` on the source named `name`; `during` runs
// once it has received for a while.
bool runTest(NDIWindow& window, const QString& name, int receivers, const std::function<void()>& during) {
  auto* sources = window.findChild<QComboBox*>(QStringLiteral("sourceList"));
  if (!waitFor(
          [&] {
            if (sources->findText(name) < 0)
              window.refreshSource();
            return sources->findText(name) >= 0;
          },
          60000))
    return false;
  sources->setCurrentIndex(sources->findText(name));
  settle(2000); // the source's probe fills its format and rate
  window.findChild<QComboBox*>(QStringLiteral("threadCount"))->setCurrentIndex(receivers - 1);
  window.findChild<QComboBox*>(QStringLiteral("timeList"))->setCurrentIndex(0);
  auto* test = window.findChild<QToolButton*>(QStringLiteral("btn_test"));
  test->click();
  settle(3000);
  if (during)
    during();
  return waitFor([&] { return test->text() == QLatin1String("TEST"); }, 120000);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: result_screenshot FOLDER SOURCE_PROGRAM [WIDTHxHEIGHT]\n");
    return 2;
  }
  qputenv("TAVO_TEST_MINUTE_MS", "6000");
  QApplication app(argc, argv);
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(folder.path());
  const QStringList size = QString::fromLatin1(argc > 3 ? argv[3] : "1920x1040").split('x');
  const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(":/font/KumbhSans-Bold.ttf"));
  QFont font(QFontDatabase::applicationFontFamilies(fontId).value(0));
  font.setWeight(QFont::Bold);
  QApplication::setFont(font);

  QProcess steady, leaving, skipping;
  QStringList names;
  for (QProcess* source : {&steady, &leaving, &skipping}) {
    source->setProgram(QString::fromLocal8Bit(argv[2]));
    QStringList options{"--size", "640x360", "--rate", "60000/1001", "--duration", "600"};
    if (source == &skipping)
      options << "--drop-every"
              << "10";
    const char* name = source == &steady ? "Studio Cam" : source == &leaving ? "Leaving Cam" : "Skipping Cam";
    source->setArguments(QStringList{"--name", name} + options);
    source->start();
    QByteArray out;
    while (!out.contains(" at ") && source->waitForReadyRead(30000))
      out += source->readAllStandardOutput();
    names << QString::fromUtf8(out).section("announced: ", 1).section(" at ", 0, 0);
  }

  NDIWindow window;
  window.resize(size.value(0).toInt(), size.value(1).toInt());
  window.show();
  if (!runTest(window, names.value(0), 4, nullptr)) {
    std::fprintf(stderr, "the first test did not run\n");
    return 1;
  }
  settle(1000);
  bool ok = window.grab().save(folder.filePath(QStringLiteral("pass.png")));
  if (!runTest(window, names.value(1), 2, [&] { leaving.kill(); })) {
    std::fprintf(stderr, "the second test did not run\n");
    return 1;
  }
  settle(1000);
  ok = window.grab().save(folder.filePath(QStringLiteral("short.png"))) && ok;
  if (!runTest(window, names.value(2), 2, nullptr)) {
    std::fprintf(stderr, "the third test did not run\n");
    return 1;
  }
  settle(1000);
  ok = window.grab().save(folder.filePath(QStringLiteral("source.png"))) && ok;
  for (QProcess* source : {&steady, &skipping}) {
    source->terminate();
    source->waitForFinished(10000);
  }
  return ok ? 0 : 1;
}
