// Starting, stopping and closing.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"
#include "windowtexts.h"

#include "charts/customplot.h"
#include "ndi/receivercontroller.h"
#include "ndi/recordfile.h"
#include "ndi/sourcefinder.h"
#include "ndi/testminute.h"
#include "sysinfo/cpuinfo.h"
#include "tavo_ndi_ext.h"
#include "widgets/custommessagebox.h"

#include <QCheckBox>
#include <QStyle>
#include <QThread>

void NDIWindow::startStopTest() {
  if (!controllers.isEmpty()) {
    stopReceiveTest();
    return;
  }
  if (analysisRunning) {
    stopAnalysis();
    return;
  }
  // Rows whose record could not be written are not dropped unasked.
  if (!writeRecordLines() && !confirmDiscardRecord())
    return;
  if (ui->analysisOption->isChecked()) {
    startAnalysisRun();
    return;
  }
  recordLines.clear();
  recordErrorShown = false;
  summaryRecordPath.clear();
  for (QToolButton* button : {ui->btn_import, ui->btn_import1}) {
    button->setProperty("selected", false);
    style()->polish(button);
  }
  const int minutes = ui->timeList->currentIndex() + 1;
  summary.start(ui->singleOption->isChecked() ? "SINGLE" : "MULTIPLE", minutes * qint64(testMinuteMs()),
                QString::fromUtf8(tavo_ndi_backend_report()), cpuBrand());
  if (ui->singleOption->isChecked())
    startSingleTest(minutes);
  else if (ui->multiOption->isChecked())
    startMultipleTest(minutes);
}

void NDIWindow::startSingleTest(int minutes) {
  const int source = ui->sourceList->currentIndex();
  const int receivers = ui->threadCount->currentIndex() + 1;
  if (source < 0 || source >= sourceCount)
    return;
  progressTimer.start(100);
  testClock.start();
  emit fpsSetMetaInfo(minutes * 60, 90, receivers);
  emit pingSetMetaInfo(minutes * 60, 10, receivers);
  startReceivers(source, receivers, 0);

  // Selecting the source's entry shows its preview (previewSourceChanged).
  ui->cmbPreviewSources->clear();
  ui->cmbPreviewSources->addItem(WindowTexts::none(), -1);
  ui->cmbPreviewSources->addItem(QString::number(source + 1), source);
  ui->cmbPreviewSources->setCurrentIndex(1);

  applyRunState(RunState::SingleTest);
  showTestStarted(shownSources->name(source));
  clearStatusValues();
  armTestTimer(minutes);
}

void NDIWindow::startMultipleTest(int minutes) {
  resetPreviewChoice();
  QList<int> rows;
  for (int r = 0; r < ui->sourceTable->rowCount() && r < sourceCount; ++r) {
    if (sourceChecks[r]->checkState() != Qt::Checked)
      continue;
    ui->cmbPreviewSources->addItem(QString::number(r + 1), r);
    rows.append(r);
  }
  if (rows.isEmpty())
    return;
  if (rows.size() > CustomPlot::maxSeriesCount) {
    resetPreviewChoice();
    showMessage(WindowTexts::fail(),
                WindowTexts::tooManySources().arg(CustomPlot::maxSeriesCount).arg(rows.size()));
    return;
  }
  progressTimer.start(100);
  testClock.start();
  const int count = rows.size();
  emit fpsSetMetaInfo(minutes * 60, 60, count);
  emit dataRateSetMetaInfo(minutes * 60, 100, count);
  emit pingSetMetaInfo(minutes * 60, 10, count);
  for (int k = 0; k < count; ++k) {
    emit setGraphLabel(k, QString::number(rows[k] + 1));
    startReceivers(rows[k], 1, k);
  }
  ui->cmbPreviewSources->setCurrentIndex(1);

  applyRunState(RunState::MultipleTest);
  showTestStarted(WindowTexts::multiple());
  clearStatusValues();
  armTestTimer(minutes);
}

void NDIWindow::startReceivers(int sourceIndex, int receiverCount, int graphBase) {
  auto* controller = new ReceiverController;
  controller->setParent(this);
  controllers.append(controller);
  connect(controller, &ReceiverController::sourceFrameReceived, this, &NDIWindow::sourceFrameReceived);
  connect(controller, &ReceiverController::sourceReceiverFinished, this, &NDIWindow::sourceTestFinished);
  connect(controller, &ReceiverController::sourceCountersUpdated, this,
          [this](ReceiverCounters counters, int source, int indexNum) {
            summary.onCounters(counters, shownSources->name(source), indexNum);
          });
  // The first receiver offers the preview every frame; it converts only those it shows.
  controller->setFrameSink(ui->vidGlPreview->frameSink());
  // The lists are not replaced while the test runs (heldSources), so these
  // pointers into shownSources stay valid until the receivers have ended.
  controller->createReceivers(sources[sourceIndex], sourceIndex, receiverCount, graphBase);
  preview.setPreviewWidget(ui->vidGlPreview);
  preview.startPreview();
}

void NDIWindow::armTestTimer(int minutes) {
  if (testTimer.isActive())
    testTimer.stop();
  testTimer.start(minutes * testMinuteMs());
  disconnect(&testTimer, &QTimer::timeout, this, &NDIWindow::finishAnalysis);
  disconnect(&testTimer, &QTimer::timeout, this, &NDIWindow::stopTest);
  connect(&testTimer, &QTimer::timeout, this, &NDIWindow::stopTest);
}

void NDIWindow::clearStatusValues() {
  for (int r = 0; r < ui->tblStatus->rowCount(); ++r)
    for (int column : {2, 3})
      if (QTableWidgetItem* item = ui->tblStatus->item(r, column))
        item->setText(QString());
}

void NDIWindow::stopReceiveTest() {
  summary.markStopped();
  for (ReceiverController* controller : qAsConst(controllers))
    controller->stopReceivers();
  progressTimer.stop();
  preview.stopPreview();
  ui->benchmarkOption->setEnabled(true);
  writeRecordLines();
}

void NDIWindow::stopTest() {
  // Stopped before writing: a message about the record must not let more
  // samples in.
  if (testTimer.isActive())
    testTimer.stop();
  summary.markStopped();
  for (ReceiverController* controller : qAsConst(controllers))
    controller->stopReceivers();
  preview.stopPreview();
  if (progressTimer.isActive()) {
    TimeUpdated();
    progressTimer.stop();
  }
  writeRecordLines();
}

void NDIWindow::sourceTestFinished(int index) {
  resetPreviewChoice();
  for (int k = controllers.size() - 1; k >= 0; --k) {
    if (controllers.at(k)->getSourceIndex() == index) {
      // Deleted later: this runs inside the controller's own signal.
      controllers.takeAt(k)->deleteLater();
      break;
    }
  }
  if (!controllers.isEmpty())
    return;
  // Every receiver may have ended on its own (the source went away) before
  // the timer: the test is over all the same.
  if (testTimer.isActive())
    testTimer.stop();
  if (progressTimer.isActive()) {
    TimeUpdated();
    progressTimer.stop();
  }
  preview.stopPreview();
  summary.markStopped();
  writeRecordLines();
  writeSummaryIfDone();
  applyRunState(RunState::Idle);
  applyHeldSources();
  closeIfDone();
}

void NDIWindow::TimeUpdated() {
  // The measurement time in test minutes, which tests may shorten.
  const double total = double(ui->timeList->currentIndex() + 1) * testMinuteMs();
  const double percent = double(testClock.elapsed()) * 100.0 / total;
  ui->progress_viewer->setValue(qMin(percent, 100.0));
}

bool NDIWindow::writeRecordLines() {
  if (recordLines.isEmpty())
    return true;
  const RecordWriteResult record = writeRecord(recordHeader(), recordLines);
  if (record.ok()) {
    summaryRecordPath = record.path;
    writeSummaryIfDone();
    recordLines.clear();
    recordErrorShown = false;
    recordError.clear();
    // Nothing else says where the record went.
    const QString where = WindowTexts::recordWritten().arg(record.path);
    ui->progress_viewer->setToolTip(where);
    ui->progress_viewer->setStatusTip(where);
    return true;
  }
  recordError = record.error;
  if (!recordErrorShown) {
    recordErrorShown = true;
    showMessage(WindowTexts::fail(),
                record.error + (closing ? QString() : QStringLiteral(" ") + WindowTexts::recordKept()));
  }
  return false;
}

void NDIWindow::writeSummaryIfDone() {
  if (summaryRecordPath.isEmpty() || !controllers.isEmpty())
    return;
  QString error;
  if (!writeSummaryBeside(summaryRecordPath, summary.test(), summary.receivers(), &error))
    qWarning("summary not written: %s", qPrintable(error));
  summaryRecordPath.clear();
}

bool NDIWindow::confirmDiscardRecord() {
  CustomMessageBox box(nullptr);
  box.setTitle(QString());
  box.setTexts(WindowTexts::recordNotWritten(), QString(), QString(),
               recordError + QStringLiteral(" ") + WindowTexts::discardRecord());
  box.setButtonText(WindowTexts::discard());
  ++messagesShown;
  const bool discard = box.exec() == 1;
  --messagesShown;
  closeIfDone();
  return discard;
}

void NDIWindow::showMessage(const QString& title, const QString& text) {
  CustomMessageBox box(nullptr);
  box.setTitle(QString());
  box.setTexts(title, QString(), QString(), text);
  box.setErrorLook();
  box.setButtonText(WindowTexts::ok());
  // The window does not close under an open box; see closeIfDone.
  ++messagesShown;
  box.exec();
  --messagesShown;
  closeIfDone();
}

bool NDIWindow::runInProgress() const {
  return !controllers.isEmpty() || analysisRunning;
}

void NDIWindow::requestClose() {
  if (closing)
    return;
  closing = true;
  // The last chance for rows whose record could not be written yet: say so
  // again if it fails now.
  recordErrorShown = false;
  if (!controllers.isEmpty())
    stopReceiveTest();
  else
    writeRecordLines();
  preview.stopPreview();
  stopAnalysisTools();
  // Nothing is terminated: a thread killed inside the runtime would leave its
  // locks held. Each of these ends within a second or so and reports it.
  if (finder)
    finder->requestStop();
  findThread.quit();
  stopProbes();
  ui->loadTrack->stopSampler();
  closeIfDone();
}

void NDIWindow::trackFinished() {
  samplerEnded = true;
  closeIfDone();
}

void NDIWindow::closeIfDone() {
  if (!closing || closeSent || messagesShown > 0)
    return;
  if (!controllers.isEmpty() || !probes.isEmpty() || findThread.isRunning() || !samplerEnded ||
      !analysisToolsEnded() || preview.isRunning())
    return;
  closeSent = true;
  // Queued: every other handler of the end that brought us here runs first.
  QMetaObject::invokeMethod(
      this, [this] { emit closeWindow(); }, Qt::QueuedConnection);
}
