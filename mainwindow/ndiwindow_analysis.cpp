// Analysis mode: the analysis tool's run, its samples, and the BENCHMARK box.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"
#include "windowtexts.h"

#include "ndi/testminute.h"
#include "tools/analysisoutput.h"
#include "tools/analysistool.h"
#include "tools/analysisworker.h"
#include "tools/benchmarkdlg.h"
#include "tools/toolstexts.h"
#include "widgets/custommessagebox.h"

#include <QStyle>

namespace {

// A run whose tool delivers nothing within this time ends with a message.
constexpr int kFirstSampleTimeoutMs = 15000;

QString number(double value) {
  return QString::number(value, 'g', 6);
}

} // namespace

// The ANALYSIS branch of startStopTest: nothing starts without a source
// name, and the controls then stay as they are.
void NDIWindow::startAnalysisRun() {
  if (ui->sourceList->count() == 0 || ui->sourceList->currentText().trimmed().isEmpty())
    return;
  for (QWidget* button : {static_cast<QWidget*>(ui->btn_import), static_cast<QWidget*>(ui->btn_import1)}) {
    button->setProperty("selected", false);
    style()->unpolish(button);
    style()->polish(button);
  }
  const int minutes = ui->timeList->currentIndex() + 1;
  applyRunState(RunState::Analysis);
  emit dataRateSetMetaInfo(minutes * 60, 100, 1);
  startAnalysis();
}

void NDIWindow::startAnalysis() {
  stopAnalysisTools(); // an earlier run's tool, still in its extra seconds
  const QString name = ui->sourceList->currentText();
  const int minutes = ui->timeList->currentIndex() + 1;
  auto* worker = new AnalysisWorker;
  if (!worker->createAnalysis(name, minutes * 60)) {
    delete worker;
    endAnalysis(analysisToolMissing());
    return;
  }
  auto* thread = new QThread;
  worker->moveToThread(thread);
  const int run = ++analysisRun;
  analysisStop = worker->stopFlag();
  analysisError.clear();
  analysisRunning = true;

  connect(thread, &QThread::started, worker, &AnalysisWorker::process);
  // Direct: the thread ends even while the GUI thread waits for it.
  connect(worker, &AnalysisWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
  connect(worker, &AnalysisWorker::finished, worker, &QObject::deleteLater);
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  connect(thread, &QThread::finished, this, [this, thread] {
    analysisThreads.removeAll(thread);
    closeIfDone();
  });
  // Only the current run's samples count, and once it has ended before its
  // first one (STOP, no sample in time), none: it would start its clock.
  const auto counts = [this, run] {
    return run == analysisRun && (analysisRunning || analysisStart.isValid());
  };
  connect(worker, &AnalysisWorker::gotVideoDataRate, this, [this, counts](QTime time, double rate) {
    if (counts())
      gotVideoDataRate(time, rate);
  });
  connect(worker, &AnalysisWorker::gotVideoSize, this,
          [this, counts](QTime time, double min, double max, double avg) {
            if (counts())
              gotVideoSize(time, min, max, avg);
          });
  connect(worker, &AnalysisWorker::error, this, [this, run](const QString& why) {
    if (run == analysisRun)
      analysisError = why;
  });
  // A tool that ends while its run still measures ended early.
  connect(worker, &AnalysisWorker::finished, this, [this, run] {
    if (run == analysisRun && analysisRunning)
      endAnalysis(analysisError.isEmpty() ? ToolsTexts::endedEarly(ToolsTexts::exitedNormally())
                                          : analysisError);
  });
  analysisThreads.append(thread);
  thread->start(QThread::InheritPriority);

  analysisStart = QTime();
  analysisWatchdog.setSingleShot(true);
  analysisWatchdog.disconnect(this);
  connect(&analysisWatchdog, &QTimer::timeout, this, [this] {
    if (analysisRunning && !analysisStart.isValid())
      endAnalysis(ToolsTexts::noSample(kFirstSampleTimeoutMs / 1000));
  });
  analysisWatchdog.start(kFirstSampleTimeoutMs);
  ui->waiting_spinner->show();
  ui->progress_viewer->hide();
}

void NDIWindow::firstAnalysisSample(const QTime& time) {
  analysisStart = time;
  analysisWatchdog.stop();
  progressTimer.start(100);
  testClock.start();
  const int minutes = ui->timeList->currentIndex() + 1;
  if (testTimer.isActive())
    testTimer.stop();
  testTimer.start(minutes * testMinuteMs());
  disconnect(&testTimer, &QTimer::timeout, this, &NDIWindow::finishAnalysis);
  connect(&testTimer, &QTimer::timeout, this, &NDIWindow::finishAnalysis);
}

void NDIWindow::gotVideoDataRate(QTime time, double rate) {
  if (!analysisStart.isValid()) {
    firstAnalysisSample(time);
    ui->waiting_spinner->hide();
    ui->progress_viewer->show();
  }
  ui->lblDataRateValue->setText(number(rate) + QStringLiteral("MBps"));
  emit dataRateRender(0, sampleTimeMs(analysisStart, time), rate);
}

void NDIWindow::gotVideoSize(QTime time, double min_value, double max_value, double avg_value) {
  if (!analysisStart.isValid())
    firstAnalysisSample(time);
  ui->lblLatencyValue->setText(QStringLiteral("Avg: %1mS  Min: %2mS  Max: %3mS")
                                   .arg(number(avg_value), number(min_value), number(max_value)));
  emit videoSizeRender(0, sampleTimeMs(analysisStart, time), min_value, max_value, avg_value);
}

// The measurement time is over: the controls come back while the tool ends
// by itself (it was given 10 seconds more); its last samples still show.
void NDIWindow::finishAnalysis() {
  analysisRunning = false;
  analysisWatchdog.stop();
  preview.stopPreview();
  resetPreviewChoice();
  if (testTimer.isActive())
    testTimer.stop();
  if (progressTimer.isActive()) {
    TimeUpdated();
    progressTimer.stop();
  }
  applyRunState(RunState::Idle);
  ui->waiting_spinner->hide();
  ui->progress_viewer->show();
  applyHeldSources();
}

// STOP during a run: its tool is stopped as at close, and the controls come
// back at once; the charts keep what the run showed.
void NDIWindow::stopAnalysis() {
  stopAnalysisTools();
  testTimer.stop();
  if (progressTimer.isActive()) {
    TimeUpdated();
    progressTimer.stop();
  }
  applyRunState(RunState::Idle);
  ui->waiting_spinner->hide();
  ui->progress_viewer->show();
  applyHeldSources();
}

// The run cannot go on: it stops, and the user is told why.
void NDIWindow::endAnalysis(const QString& why) {
  stopAnalysis();

  CustomMessageBox box(nullptr);
  box.setTitle(QString());
  box.setTexts(WindowTexts::fail(), ToolsTexts::analysis(), QString(), why);
  box.setErrorLook();
  box.setButtonText(WindowTexts::ok());
  box.exec();
}

// Ends the tool of the current run, if any, without a word: the window is
// closing or a new run starts.
void NDIWindow::stopAnalysisTools() {
  if (analysisStop)
    *analysisStop = true;
  analysisRunning = false;
  analysisWatchdog.stop();
}

bool NDIWindow::analysisToolsEnded() const {
  for (const QPointer<QThread>& thread : analysisThreads)
    if (thread)
      return false;
  return true;
}

void NDIWindow::startBenchmark() {
  BenchmarkDlg dialog(nullptr);
  dialog.exec();
}
