// The BENCHMARK box driven as a person would (Start, then the result view)
// with scripts standing in for the benchmark tool. With TAVO_SCREENSHOT_DIR
// set, the result views are also captured there.
#include "tools/benchmarkdlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// Runs the dialog against small shell scripts and reads the outcome from its child widgets, which
// are looked up by object name, so renaming one in the dialog breaks these tests. A test writes a
// script, names it in TAVO_BENCHMARK_TOOL, and only then creates the dialog and has runToResult()
// press Start and wait. The labels, bars and style sheets are compared afterwards. The scripts
// share one temporary directory that lasts as long as the test object.
class BenchmarkDlgTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void opensOnTheStartView();
  void result_data();
  void result();
  void toolOverTimeIsCutOff();

private:
  // Writes an executable script and returns its path. Unlike the wait below it does not touch the
  // dialog, and the caller still has to put the path into the environment.
  QString tool(const QByteArray& body);
  // Shows the dialog, presses Start and waits for the result view.
  bool runToResult(BenchmarkDlg& dialog, int timeoutMs = 60000);

  QTemporaryDir dir;
  // Numbers the script files (bench1, bench2 and so on), so that no row overwrites the script of
  // an earlier one.
  int scripts = 0;
};

void BenchmarkDlgTest::initTestCase() {
  // A failure here makes Qt Test skip the other slots, which could not write their scripts.
  QVERIFY(dir.isValid());
}

QString BenchmarkDlgTest::tool(const QByteArray& body) {
  const QString path = dir.filePath(QString("bench%1").arg(++scripts));
  QFile file(path);
  // QVERIFY returns without a value and so cannot be used in a function returning QString; qFatal
  // ends the run instead.
  if (!file.open(QIODevice::WriteOnly))
    qFatal("cannot write %s", qPrintable(path));
  file.write("#!/bin/sh\n" + body);
  // Closing writes out the buffered text and has to come before the start: Linux refuses to
  // execute a file that is still open for writing.
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

bool BenchmarkDlgTest::runToResult(BenchmarkDlg& dialog, int timeoutMs) {
  // A child widget reports itself visible only while its window is shown, so the checks below
  // depend on this call.
  dialog.show();
  dialog.findChild<QToolButton*>("btn_test")->click();
  // click() runs the connected slots before it returns, so the progress view has to be up already,
  // without any event being processed in between.
  if (!dialog.findChild<QWidget*>("progWrapper")->isVisible())
    return false;
  QWidget* result = dialog.findChild<QWidget*>("widBenchmarkInfo");
  // Keeps processing events while waiting, which the dialog needs in order to notice the tool's
  // output and its end.
  if (!QTest::qWaitFor([result] { return result->isVisible(); }, timeoutMs))
    return false;
  return !dialog.findChild<QWidget*>("progWrapper")->isVisible();
}

void BenchmarkDlgTest::opensOnTheStartView() {
  BenchmarkDlg dialog;
  dialog.show();
  QVERIFY(dialog.findChild<QWidget*>("startWrapper")->isVisible());
  QVERIFY(!dialog.findChild<QWidget*>("progWrapper")->isVisible());
  QVERIFY(!dialog.findChild<QWidget*>("widBenchmarkInfo")->isVisible());
  QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
}

void BenchmarkDlgTest::result_data() {
  QTest::addColumn<QByteArray>("script"); // empty: no tool at all
  QTest::addColumn<QString>("coresText");
  QTest::addColumn<QString>("streamsText");
  QTest::addColumn<int>("cpuBar");
  QTest::addColumn<int>("fpsBar");
  QTest::addColumn<QString>("colour");
  QTest::addColumn<int>("cpuRange");
  QTest::addColumn<int>("fpsRange");
  // A tool that is missing still leads to the result view, with zeros, just like one that prints
  // nothing.
  QTest::newRow("no tool") << QByteArray() << "0 Cores"
                           << "0 Streams of 1080p" << 0 << 0 << "#ff1010" << 24 << 100;
  QTest::newRow("no lines") << QByteArray("exit 0\n") << "0 Cores"
                            << "0 Streams of 1080p" << 0 << 0 << "#ff1010" << 24 << 100;
  QTest::newRow("example") << QByteArray("echo 'Preparing : 16 CPU cores detected.'\necho 'Step 1 : x'\n"
                                         "echo '**** Results : 38 Streams of 1080p ****'\n")
                           << "16 Cores"
                           << "38 Streams of 1080p" << 16 << 38 << "#ff8810" << 24 << 100;
  // The streams are cut to a whole number, not rounded: 38.9 gives 38 in both the label and the
  // bar.
  QTest::newRow("38.9 shows 38") << QByteArray("echo '**** Results : 38.9 Streams of 1080p ****'\n")
                                 << "0 Cores"
                                 << "38 Streams of 1080p" << 0 << 38 << "#ff8810" << 24 << 100;
  QTest::newRow("25 red") << QByteArray("echo '**** Results : 25 Streams of 1080p ****'\n") << "0 Cores"
                          << "25 Streams of 1080p" << 0 << 25 << "#ff1010" << 24 << 100;
  // The result line counts on the error output too. 51 is the first value shown in green.
  QTest::newRow("51 green, on stderr")
      << QByteArray("echo '**** Results : 51 Streams of 1080p ****' >&2\n") << "0 Cores"
      << "51 Streams of 1080p" << 0 << 51 << "#10ff10" << 24 << 100;
  // QProgressBar ignores a value above its maximum, so the usual ranges of 24 and 100 have to grow
  // to 64 and 140 before the values are set.
  QTest::newRow("beyond the bars: their ranges grow")
      << QByteArray(
             "echo 'Preparing : 64 CPU cores detected.'\necho '**** Results : 140 Streams of 1080p ****'\n")
      << "64 Cores"
      << "140 Streams of 1080p" << 64 << 140 << "#10ff10" << 64 << 140;
  // Exit code 3 does not discard what was read before it: the 4 cores are still shown.
  QTest::newRow("failing tool") << QByteArray("echo 'Preparing : 4 CPU cores detected.'\nexit 3\n")
                                << "4 Cores"
                                << "0 Streams of 1080p" << 4 << 0 << "#ff1010" << 24 << 100;
}

void BenchmarkDlgTest::result() {
  QFETCH(QByteArray, script);
  // For the row without a script, the path names a file that is never created in the directory.
  qputenv("TAVO_BENCHMARK_TOOL", (script.isEmpty() ? dir.filePath("missing") : tool(script)).toUtf8());
  BenchmarkDlg dialog;
  QVERIFY(runToResult(dialog));
  QTEST(dialog.findChild<QLabel*>("lblCoresValue")->text(), "coresText");
  QTEST(dialog.findChild<QLabel*>("lblFPSValue")->text(), "streamsText");
  QTEST(dialog.findChild<QProgressBar*>("perCPU")->value(), "cpuBar");
  QTEST(dialog.findChild<QProgressBar*>("perFPS")->value(), "fpsBar");
  QFETCH(QString, colour);
  QVERIFY(dialog.findChild<QProgressBar*>("perFPS")->styleSheet().contains("background-color: " + colour));
  // The CPU bar keeps one colour in every row; only the streams bar changes with its value.
  QVERIFY(dialog.findChild<QProgressBar*>("perCPU")->styleSheet().contains("background-color: #15cfbb"));
  QTEST(dialog.findChild<QProgressBar*>("perCPU")->maximum(), "cpuRange");
  QTEST(dialog.findChild<QProgressBar*>("perFPS")->maximum(), "fpsRange");
  const QString shots = qEnvironmentVariable("TAVO_SCREENSHOT_DIR");
  if (!shots.isEmpty())
    dialog.grab().save(shots + "/benchmark-" + QString(QTest::currentDataTag()).replace(' ', '-') + ".png");
}

void BenchmarkDlgTest::toolOverTimeIsCutOff() {
  const QString pidFile = dir.filePath("bench-pid");
  // exec replaces the shell with sleep under the same process id, so the number written by echo $$
  // is that of the process the dialog has to end.
  qputenv("TAVO_BENCHMARK_TOOL", tool("echo $$ > '" + pidFile.toUtf8() +
                                      "'\necho 'Preparing : 6 CPU cores detected.'\nexec sleep 600\n")
                                     .toUtf8());
  BenchmarkDlg dialog;
  dialog.setToolTimeout(5000);          // in place of the real tool's 90 s
  QVERIFY(runToResult(dialog, 120000)); // the dialog's own limit ends it
  // The line printed before the cut-off still reaches the result view.
  QCOMPARE(dialog.findChild<QLabel*>("lblCoresValue")->text(), QString("6 Cores"));
  QFile file(pidFile);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray pid = file.readAll().trimmed();
  QVERIFY(!pid.isEmpty());
  // The entry under /proc disappears only when the process has ended and its parent has collected
  // it, so a leftover zombie fails here as well.
  QVERIFY2(!QFileInfo::exists("/proc/" + pid), "the tool outlived the time limit");
}

// Widgets need a QApplication, which this macro creates before the slots run.
QTEST_MAIN(BenchmarkDlgTest)
#include "tst_benchmarkdlg.moc"
