// ANALYSIS in the window as a person runs it: a real tavo-source, our
// tavo-analysis (or scripts standing in for a tool that fails), TEST, the
// spinner, the labels and charts, and the controls coming back. A test
// minute is TAVO_TEST_MINUTE_MS long (set by CMake). With
// TAVO_SCREENSHOT_DIR set, the run is also captured there.
#include "mainwindow/ndiwindow.h"

#include "processgone.h"
#include "sourceprocess.h"
#include "widgets/custommessagebox.h"
#include "windowchildren.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Answers the next message box with OK once it shows; its line 4 goes to *text.
void answerNextBox(QString* text) {
  auto* poll = new QTimer;
  poll->setInterval(50);
  QObject::connect(poll, &QTimer::timeout, [=] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<CustomMessageBox*>(top);
      if (!box || !box->isVisible())
        continue;
      poll->stop();
      poll->deleteLater();
      *text = box->findChild<QLabel*>("lblText1_1")->text();
      box->findChild<QToolButton*>("btnOk")->click();
      return;
    }
  });
  poll->start();
}

void saveScreenshot(QWidget* window, const QString& name) {
  const QString dir = qEnvironmentVariable("TAVO_SCREENSHOT_DIR");
  if (!dir.isEmpty())
    window->grab().save(dir + "/" + name);
}

} // namespace

class NDIWindowAnalysisTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void runsOnARealSource();
  void blankNameStartsNothing();
  void toolThatPrintsNothingEndsTheRun();
  void failingToolSaysWhy();
  void samplesOfTheLastRunsToolAreIgnored();
  void stopEndsAFloodingRunAtOnce();
  void closingEndsTheToolFirst(); // last: the window closes

private:
  template <typename T = QWidget> T* w(const char* name) { return namedChild<T>(window, name); }
  QString script(const QByteArray& body);
  bool controlsRestored() {
    return w<QToolButton>("btn_test")->isEnabled() && w<QToolButton>("btn_test")->text() == "TEST" &&
           w<QRadioButton>("singleOption")->isEnabled() && w("btn_refresh")->isEnabled();
  }
  void startRun() {
    w<QRadioButton>("analysisOption")->click();
    QVERIFY(w<QRadioButton>("analysisOption")->isChecked());
    w<QToolButton>("btn_test")->click();
  }

  SourceProcess source;
  NDIWindow* window = nullptr;
  QTemporaryDir dir;
  int scripts = 0;
};

void NDIWindowAnalysisTest::initTestCase() {
  QVERIFY(dir.isValid());
  QVERIFY2(source.start({"--name", "Q \"&\" Cam", "--size", "640x360", "--rate", "30"}),
           qPrintable(source.error()));
  window = new NDIWindow;
  window->resize(1920, 1080);
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  // The source as discovery lists it; a window that does not list sources
  // yet is given it by hand, as a person would pick it.
  QTRY_COMPARE_WITH_TIMEOUT(w<QLabel>("label_source")->text(), QString("NDI SOURCES"), 60000);
  QComboBox* list = w<QComboBox>("sourceList");
  if (list->findText(source.names().first()) < 0)
    list->addItem(source.names().first());
  list->setCurrentIndex(list->findText(source.names().first()));
}

void NDIWindowAnalysisTest::cleanupTestCase() {
  delete window; // ends any tool still running
}

void NDIWindowAnalysisTest::init() {
  qputenv("TAVO_ANALYSIS_TOOL", TAVO_ANALYSIS_PROGRAM);
  QTRY_VERIFY_WITH_TIMEOUT(controlsRestored(), 60000);
}

QString NDIWindowAnalysisTest::script(const QByteArray& body) {
  const QString path = dir.filePath(QString("tool%1").arg(++scripts));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    qFatal("cannot write %s", qPrintable(path));
  file.write("#!/bin/sh\n" + body);
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

void NDIWindowAnalysisTest::runsOnARealSource() {
  QSignalSpy rates(window, &NDIWindow::dataRateRender);
  QSignalSpy sizes(window, &NDIWindow::videoSizeRender);
  QSignalSpy meta(window, &NDIWindow::dataRateSetMetaInfo);
  startRun();
  QCOMPARE(w<QToolButton>("btn_test")->text(), QString("STOP"));
  QVERIFY(w<QToolButton>("btn_test")->isEnabled());
  QVERIFY(!w<QRadioButton>("singleOption")->isEnabled());
  QCOMPARE(meta.count(), 1);
  QCOMPARE(meta[0][0].toInt(), 60);
  QVERIFY(w("waiting_spinner")->isVisible());
  QVERIFY(!w("progress_viewer")->isVisible());

  // The spinner gives way to the progress bar at the first data rate. The
  // source name, quotes and "&" and all, reached the tool as one argument, or
  // it would have found no source.
  QTRY_VERIFY_WITH_TIMEOUT(rates.count() >= 2, 60000);
  QVERIFY(!w("waiting_spinner")->isVisible());
  QVERIFY(w("progress_viewer")->isVisible());
  QVERIFY2(QRegularExpression("^\\d+(\\.\\d+)?MBps$").match(w<QLabel>("lblDataRateValue")->text()).hasMatch(),
           qPrintable(w<QLabel>("lblDataRateValue")->text()));
  QTRY_VERIFY_WITH_TIMEOUT(sizes.count() >= 2, 60000);
  QVERIFY2(QRegularExpression("^Avg: [\\d.]+mS  Min: [\\d.]+mS  Max: [\\d.]+mS$")
               .match(w<QLabel>("lblLatencyValue")->text())
               .hasMatch(),
           qPrintable(w<QLabel>("lblLatencyValue")->text()));
  // Chart times count from the first sample, a second apart.
  QCOMPARE(rates[0][0].toInt(), 0);
  QVERIFY(rates[1][1].toInt() > rates[0][1].toInt());
  QVERIFY(rates[0][2].toDouble() > 0);
  if (!qEnvironmentVariableIsEmpty("TAVO_SCREENSHOT_DIR")) { // a few seconds of chart in the picture
    QTRY_VERIFY_WITH_TIMEOUT(rates.count() >= 6 || controlsRestored(), 60000);
    saveScreenshot(window, "analysis-running.png");
  }

  // The measurement time ends the run; the tool's last samples may follow.
  QTRY_VERIFY_WITH_TIMEOUT(controlsRestored(), 120000);
  QVERIFY(w("progress_viewer")->isVisible());
  QVERIFY(!w("waiting_spinner")->isVisible());
}

void NDIWindowAnalysisTest::blankNameStartsNothing() {
  QComboBox* list = w<QComboBox>("sourceList");
  const int real = list->currentIndex();
  list->addItem("   ");
  list->setCurrentIndex(list->count() - 1);
  QSignalSpy meta(window, &NDIWindow::dataRateSetMetaInfo);
  startRun();
  QVERIFY(controlsRestored());
  QVERIFY(!w("waiting_spinner")->isVisible());
  QCOMPARE(meta.count(), 0);
  list->removeItem(list->count() - 1);
  list->setCurrentIndex(real);
}

void NDIWindowAnalysisTest::toolThatPrintsNothingEndsTheRun() {
  qputenv("TAVO_ANALYSIS_TOOL", script("exec sleep 600\n").toUtf8());
  QString message;
  answerNextBox(&message);
  startRun();
  QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 90000);
  QVERIFY2(message.contains("no measurement within 15 seconds"), qPrintable(message));
  QVERIFY(controlsRestored());
  QVERIFY(!w("waiting_spinner")->isVisible());
}

void NDIWindowAnalysisTest::failingToolSaysWhy() {
  qputenv("TAVO_ANALYSIS_TOOL",
          script("echo 'tavo-analysis: no NDI source named \"x\" found' >&2\nexit 1\n").toUtf8());
  QString message;
  answerNextBox(&message);
  startRun();
  QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 90000);
  QVERIFY2(message.contains("no NDI source named"), qPrintable(message));
  QVERIFY(controlsRestored());
}

void NDIWindowAnalysisTest::samplesOfTheLastRunsToolAreIgnored() {
  // The first tool keeps printing samples and ignores the request to end,
  // so its samples still arrive while the second run waits for its own.
  qputenv("TAVO_ANALYSIS_TOOL", script("trap '' TERM\nwhile :; do\n"
                                       "  echo \"$(date +%H:%M:%S.000): Video data rate (MBps) Avg=5\"\n"
                                       "  sleep 0.2\ndone\n")
                                    .toUtf8());
  QSignalSpy rates(window, &NDIWindow::dataRateRender);
  startRun();
  QTRY_VERIFY_WITH_TIMEOUT(rates.count() >= 1, 60000);
  QTRY_VERIFY_WITH_TIMEOUT(controlsRestored(), 120000); // the measurement time ended the first run

  qputenv("TAVO_ANALYSIS_TOOL", script("exec sleep 600\n").toUtf8());
  QString message;
  answerNextBox(&message);
  rates.clear();
  startRun();
  // Had the first tool's samples counted, they would have started this run's
  // clock; instead it waits for its own and ends for want of one.
  QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 90000);
  QVERIFY2(message.contains("no measurement"), qPrintable(message));
  QCOMPARE(rates.count(), 0);
}

void NDIWindowAnalysisTest::stopEndsAFloodingRunAtOnce() {
  // A tool that floods its error output while it measures and leaves a child
  // behind: STOP gives the controls back at once, and the tool goes with its
  // child.
  const QString toolPid = dir.filePath("flood.pid");
  const QString childPid = dir.filePath("flood-child.pid");
  qputenv("TAVO_ANALYSIS_TOOL",
          script("echo $$ > '" + toolPid.toUtf8() + "'\n(exec sleep 600) &\necho $! > '" + childPid.toUtf8() +
                 "'\nyes 'tavo-analysis: noise' >&2 &\nwhile :; do\n"
                 "  echo \"$(date +%H:%M:%S.000): Video data rate (MBps) Avg=5\"\n"
                 "  sleep 0.2\ndone\n")
              .toUtf8());
  QSignalSpy rates(window, &NDIWindow::dataRateRender);
  startRun();
  QTRY_VERIFY_WITH_TIMEOUT(rates.count() >= 3, 60000);
  w<QToolButton>("btn_test")->click();
  QVERIFY(controlsRestored()); // at once, not at the end of the measurement time
  QVERIFY(!w("waiting_spinner")->isVisible());
  QTRY_VERIFY2_WITH_TIMEOUT(processGone(toolPid), "the tool outlived STOP", 30000);
  QTRY_VERIFY2_WITH_TIMEOUT(processGone(childPid), "the tool's child outlived STOP", 30000);
  // The window goes on as before.
  w<QRadioButton>("singleOption")->click();
  QVERIFY(w<QRadioButton>("singleOption")->isChecked());
}

void NDIWindowAnalysisTest::closingEndsTheToolFirst() {
  const QString pidFile = dir.filePath("pid");
  qputenv("TAVO_ANALYSIS_TOOL", script("echo $$ > '" + pidFile.toUtf8() +
                                       "'\necho \"$(date +%H:%M:%S.000): Video data rate (MBps) Avg=5\"\n"
                                       "exec sleep 600\n")
                                    .toUtf8());
  QSignalSpy rates(window, &NDIWindow::dataRateRender);
  startRun();
  QTRY_VERIFY_WITH_TIMEOUT(rates.count() >= 1, 60000);
  QSignalSpy closed(window, &NDIWindow::closeWindow);
  window->requestClose();
  QVERIFY(closed.wait(60000));
  QFile file(pidFile);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray pid = file.readAll().trimmed();
  QVERIFY(!pid.isEmpty());
  QVERIFY2(!QFileInfo::exists("/proc/" + pid), "the tool outlived the window");
}

QTEST_MAIN(NDIWindowAnalysisTest)
#include "ndiwindow_analysis_test.moc"
