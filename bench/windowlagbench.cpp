// The window during a receive test: how late the GUI thread's event loop
// runs, and how far the handled samples fall behind the frames sent.
//
//   tavo-bench-window-lag SOURCE_PROGRAM [RECEIVERS] [SECONDS] [WxH]
//
// Starts SOURCE_PROGRAM (tavo-source) at 60 fps, opens the window, runs a
// SINGLE test with RECEIVERS (default 8) on it for SECONDS (default 60; the
// test minute is set to that length), and prints:
//   lag_worst_ms / lag_p99_ms / lag_mean_ms   delay of a 10 ms timer's ticks
//   samples_expected / samples_handled        receivers x 60 fps x time
//   backlog_worst                             the largest shortfall seen on a tick
// BENCH_WINDOW_PARTS=no-preview turns the preview off once the test runs;
// window-only also unplugs the charts, leaving labels, table and record rows.
// Run on a display (Xvfb) inside a network namespace of its own (run.sh does
// both). Figures, not a test.
#include "mainwindow/ndiwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SOURCE_PROGRAM [RECEIVERS] [SECONDS] [WxH]\n", argv[0]);
    return 2;
  }
  const int receivers = argc > 2 ? std::atoi(argv[2]) : 8;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
  const QString size = argc > 4 ? QString::fromLatin1(argv[4]) : QStringLiteral("1920x1080");
  // One test minute lasts the measured time.
  qputenv("TAVO_TEST_MINUTE_MS", QByteArray::number(seconds * 1000));
  QApplication app(argc, argv);

  QProcess source;
  source.setProgram(QString::fromLocal8Bit(argv[1]));
  source.setArguments(
      {"--name", "Lag Bench", "--size", size, "--rate", "60", "--duration", QString::number(seconds + 120)});
  source.start();
  QByteArray out;
  while (!out.contains("announced: ") && source.waitForReadyRead(30000))
    out += source.readAllStandardOutput();
  const QRegularExpressionMatch announced = QRegularExpression("announced: (.*) at ").match(out);
  if (!announced.hasMatch()) {
    std::fprintf(stderr, "the source did not start\n");
    return 1;
  }
  const QString name = announced.captured(1);

  auto* window = new NDIWindow;
  window->resize(1920, 1080);
  window->show();
  auto* sourceList = window->findChild<QComboBox*>("sourceList");
  QElapsedTimer wait;
  wait.start();
  while (sourceList->findText(name) < 0 && wait.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    if (sourceList->findText(name) < 0)
      window->refreshSource();
  }
  if (sourceList->findText(name) < 0) {
    std::fprintf(stderr, "the window did not find the source\n");
    return 1;
  }
  sourceList->setCurrentIndex(sourceList->findText(name));
  window->findChild<QComboBox*>("threadCount")->setCurrentIndex(receivers - 1);
  window->findChild<QComboBox*>("timeList")->setCurrentIndex(0);

  qint64 handled = 0;
  QObject::connect(window, &NDIWindow::frameRender, [&](int, int, double) { ++handled; });
  auto* test = window->findChild<QToolButton*>("btn_test");

  QVector<double> lags;
  qint64 backlogWorst = 0;
  qint64 handledAtTwo = 0;
  QElapsedTimer run;
  QElapsedTimer tick;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    lags.append(qMax(0.0, double(tick.nsecsElapsed()) / 1e6 - 10.0));
    tick.start();
    // Skip the first two seconds: connections and the first frames.
    if (run.elapsed() > 2000) {
      const qint64 expected = qint64(double(run.elapsed() - 2000) / 1000.0 * 60.0 * receivers);
      backlogWorst = qMax(backlogWorst, expected - (handled - handledAtTwo));
    }
  });
  QTimer::singleShot(2000, [&] { handledAtTwo = handled; });

  test->click();
  const QByteArray parts = qgetenv("BENCH_WINDOW_PARTS");
  if (parts == "no-preview" || parts == "window-only")
    window->findChild<QComboBox*>("cmbPreviewSources")->setCurrentIndex(0);
  if (parts == "window-only") {
    QObject::disconnect(window, &NDIWindow::frameRender, nullptr, nullptr);
    QObject::disconnect(window, &NDIWindow::pingRender, nullptr, nullptr);
    QObject::connect(window, &NDIWindow::frameRender, [&](int, int, double) { ++handled; });
  }
  run.start();
  tick.start();
  probe.start(10);
  while (test->text() != QStringLiteral("TEST") || run.elapsed() < 1000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  probe.stop();
  const double measured = double(run.elapsed()) / 1000.0;

  std::sort(lags.begin(), lags.end());
  double sum = 0;
  for (double lag : lags)
    sum += lag;
  std::printf("receivers=%d size=%s seconds=%.1f parts=%s\n", receivers, qPrintable(size), measured,
              parts.isEmpty() ? "all" : parts.constData());
  std::printf("lag_worst_ms=%.1f lag_p99_ms=%.1f lag_mean_ms=%.2f ticks=%d\n",
              lags.isEmpty() ? 0 : lags.last(), lags.isEmpty() ? 0 : lags[int(lags.size() * 0.99)],
              lags.isEmpty() ? 0 : sum / lags.size(), int(lags.size()));
  std::printf("samples_expected=%lld samples_handled=%lld backlog_worst=%lld\n",
              qint64((measured - 2.0) * 60.0 * receivers), handled - handledAtTwo, backlogWorst);

  delete window;
  source.terminate();
  source.waitForFinished(30000);
  return 0;
}
