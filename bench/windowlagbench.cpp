// The window during a receive test: how late the GUI thread's event loop
// runs, and how far the handled samples fall behind the frames sent.
//
//   tavo-bench-window-lag SOURCE_PROGRAM [RECEIVERS] [SECONDS] [WxH] [single|multiple-stop]
//
// Starts SOURCE_PROGRAM (tavo-source) at 60 fps, opens the window, runs a
// SINGLE test with RECEIVERS (default 8) on it for SECONDS (default 60; the
// test minute is set to that length), and prints:
//   lag_worst_ms / lag_p99_ms / lag_mean_ms   delay of a 10 ms timer's ticks
//   lag_running_worst_ms / lag_running_p99_ms the same while the test runs
//   lag_end_worst_ms                          the same from the test's end on
//                                             (stopping, the record, the summary)
//   samples_expected / samples_handled        receivers x 60 fps x time
//   backlog_worst                             the largest shortfall seen on a tick
// multiple-stop: RECEIVERS sources instead (one tavo-source of as many), a
// MULTIPLE test of one receiver each that STOP ends after SECONDS; also
// prints the GUI thread's worst lag from STOP until TEST is back
// (stop_lag_worst_ms) and how long that took (stop_to_test_ms).
// BENCH_WINDOW_PARTS=no-preview turns the preview off once the test runs;
// window-only also unplugs the charts, leaving labels, table and record rows.
// Run on a display (Xvfb) inside a network namespace of its own (run.sh does
// both). Figures, not a test.
#include "mainwindow/ndiwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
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
  const bool multipleStop = argc > 5 && QByteArray(argv[5]) == "multiple-stop";
  // One test minute lasts the measured time (with STOP the test is of five
  // minutes, which outlast it).
  qputenv("TAVO_TEST_MINUTE_MS", QByteArray::number(seconds * 1000));
  QApplication app(argc, argv);

  QProcess source;
  source.setProgram(QString::fromLocal8Bit(argv[1]));
  QStringList options{"--name", "Lag Bench", "--size",     size,
                      "--rate", "60",        "--duration", QString::number(seconds + 120)};
  if (multipleStop)
    options << "--count" << QString::number(receivers);
  source.setArguments(options);
  source.start();
  QByteArray out;
  const int sourceCount = multipleStop ? receivers : 1;
  while (out.count("announced: ") < sourceCount && source.waitForReadyRead(30000))
    out += source.readAllStandardOutput();
  QStringList names;
  auto matches = QRegularExpression("announced: (.*) at ").globalMatch(out);
  while (matches.hasNext())
    names << matches.next().captured(1);
  if (names.size() < sourceCount) {
    std::fprintf(stderr, "the source did not start\n");
    return 1;
  }
  const QString name = names.first();

  auto* window = new NDIWindow;
  window->resize(1920, 1080);
  window->show();
  auto* sourceList = window->findChild<QComboBox*>("sourceList");
  QElapsedTimer wait;
  wait.start();
  auto allFound = [&] {
    for (const QString& n : names)
      if (sourceList->findText(n) < 0)
        return false;
    return true;
  };
  while (!allFound() && wait.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    if (!allFound())
      window->refreshSource();
  }
  if (!allFound()) {
    std::fprintf(stderr, "the window did not find the sources\n");
    return 1;
  }
  if (multipleStop) {
    window->findChild<QRadioButton*>("multiOption")->click();
    auto* table = window->findChild<QTableWidget*>("sourceTable");
    for (int row = 0; row < table->rowCount(); ++row)
      table->cellWidget(row, 0)->findChild<QCheckBox*>()->click();
    window->findChild<QComboBox*>("timeList")->setCurrentIndex(4);
  } else {
    sourceList->setCurrentIndex(sourceList->findText(name));
    window->findChild<QComboBox*>("threadCount")->setCurrentIndex(receivers - 1);
    window->findChild<QComboBox*>("timeList")->setCurrentIndex(0);
  }

  qint64 handled = 0;
  QObject::connect(window, &NDIWindow::frameRender, [&](int, int, double) { ++handled; });
  auto* test = window->findChild<QToolButton*>("btn_test");

  QVector<double> lags, running, ending;
  qint64 backlogWorst = 0;
  qint64 handledAtTwo = 0;
  QElapsedTimer run;
  QElapsedTimer tick;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const double lag = qMax(0.0, double(tick.nsecsElapsed()) / 1e6 - 10.0);
    lags.append(lag);
    (run.elapsed() < qint64(seconds) * 1000 ? running : ending).append(lag);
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
  // With STOP: the lags from the press until TEST is back, apart.
  int stopAt = -1;
  QElapsedTimer stopping;
  if (multipleStop)
    QTimer::singleShot(seconds * 1000, [&] {
      stopAt = lags.size();
      stopping.start();
      test->click();
    });
  while (test->text() != QStringLiteral("TEST") || run.elapsed() < 1000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  probe.stop();
  const qint64 stopToTest = stopping.isValid() ? stopping.elapsed() : -1;
  double stopLagWorst = 0;
  for (int i = qMax(0, stopAt); stopAt >= 0 && i < lags.size(); ++i)
    stopLagWorst = qMax(stopLagWorst, lags[i]);
  const double measured = double(run.elapsed()) / 1000.0;

  std::sort(lags.begin(), lags.end());
  std::sort(running.begin(), running.end());
  std::sort(ending.begin(), ending.end());
  double sum = 0;
  for (double lag : lags)
    sum += lag;
  std::printf("receivers=%d size=%s seconds=%.1f parts=%s\n", receivers, qPrintable(size), measured,
              parts.isEmpty() ? "all" : parts.constData());
  std::printf("lag_worst_ms=%.1f lag_p99_ms=%.1f lag_mean_ms=%.2f ticks=%d\n",
              lags.isEmpty() ? 0 : lags.last(), lags.isEmpty() ? 0 : lags[int(lags.size() * 0.99)],
              lags.isEmpty() ? 0 : sum / lags.size(), int(lags.size()));
  std::printf("lag_running_worst_ms=%.1f lag_running_p99_ms=%.1f lag_end_worst_ms=%.1f\n",
              running.isEmpty() ? 0 : running.last(),
              running.isEmpty() ? 0 : running[int(running.size() * 0.99)],
              ending.isEmpty() ? 0 : ending.last());
  std::printf("samples_expected=%lld samples_handled=%lld backlog_worst=%lld\n",
              qint64((measured - 2.0) * 60.0 * receivers), handled - handledAtTwo, backlogWorst);
  if (multipleStop)
    std::printf("stop_lag_worst_ms=%.1f stop_to_test_ms=%lld\n", stopLagWorst, stopToTest);

  delete window;
  source.terminate();
  source.waitForFinished(30000);
  return 0;
}
