// Starting, stopping and closing.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"
#include "windowtexts.h"

#include "charts/customplot.h"
#include "ndi/receivetest.h"
#include "ndi/sourcefinder.h"
#include "ndi/testminute.h"
#include "sysinfo/cpuinfo.h"
#include "tavo_ndi_ext.h"
#include "widgets/custommessagebox.h"

#include <QCheckBox>
#include <QStyle>
#include <QThread>

// Starts and stops tests, takes in their outcome and closes the window once all work has ended.
// The start button either stops what is running or goes by the chosen mode into startReceiveTest,
// which builds the plan and connects the signals. A non-null receiveTest then means a test is in
// progress, until receiveTestFinished clears it and unlocks the window. Closing is a request:
// requestClose asks the workers to stop, and their end handlers call closeIfDone, which sends
// closeWindow once nothing is left to wait for.
void NDIWindow::startStopTest() {
  if (receiveTest) {
    // STOP; once the test is ending, a second press changes nothing.
    receiveTest->stop(TestEnd::Stopped);
    return;
  }
  if (analysisRunning) {
    stopAnalysis();
    return;
  }
  if (ui->analysisOption->isChecked()) {
    startAnalysisRun();
    return;
  }
  // Qt does not restyle a widget when a dynamic property changes, so each button is polished
  // again.
  for (QToolButton* button : {ui->btn_import, ui->btn_import1}) {
    button->setProperty("selected", false);
    style()->polish(button);
  }
  // Index 0 counts as 1 minute, index 4 as 5. TimeUpdated reads the list the same way, which holds
  // because timeList is locked during a run.
  const int minutes = ui->timeList->currentIndex() + 1;
  if (ui->singleOption->isChecked())
    startSingleTest(minutes);
  else if (ui->multiOption->isChecked())
    startMultipleTest(minutes);
}

// Runs one or more receivers on a single source. Charts, preview list and run state are touched
// after startReceiveTest has succeeded, so a failed start leaves them as they were.
void NDIWindow::startSingleTest(int minutes) {
  const int source = ui->sourceList->currentIndex();
  const int receivers = ui->threadCount->currentIndex() + 1;
  if (source < 0 || source >= sourceCount)
    return;
  if (!startReceiveTest("SINGLE", minutes, {{source, receivers, 0}}))
    return;
  emit fpsSetMetaInfo(minutes * 60, 90, receivers);
  emit pingSetMetaInfo(minutes * 60, 10, receivers);

  // Selecting the source's entry shows its preview (previewSourceChanged).
  ui->cmbPreviewSources->clear();
  ui->cmbPreviewSources->addItem(WindowTexts::none(), -1);
  // The source with index 2 is listed as "3" but carries 2 as its data, the value
  // previewSourceChanged hands to the preview.
  ui->cmbPreviewSources->addItem(QString::number(source + 1), source);
  ui->cmbPreviewSources->setCurrentIndex(1);

  applyRunState(RunState::SingleTest);
  showTestStarted(shownSources->name(source), "SINGLETEST");
  clearStatusValues();
}

// Runs one receiver on each checked source. The preview list is filled while the rows are
// gathered, before the start, so the later failure exits have to reset it.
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
  const int count = rows.size();
  QVector<TestedSource> tested;
  // The graph index is the position among the checked rows, not the row itself: rows 0, 3 and 5
  // get graphs 0, 1 and 2.
  for (int k = 0; k < count; ++k)
    tested.append({rows[k], 1, k});
  if (!startReceiveTest("MULTIPLE", minutes, tested)) {
    resetPreviewChoice();
    return;
  }
  emit fpsSetMetaInfo(minutes * 60, 60, count);
  emit dataRateSetMetaInfo(minutes * 60, 100, count);
  emit pingSetMetaInfo(minutes * 60, 10, count);
  // Leads from the graph back to the source's number in the list: with rows 0, 3 and 5, graph 1 is
  // labelled 4.
  for (int k = 0; k < count; ++k)
    emit setGraphLabel(k, QString::number(rows[k] + 1));
  ui->cmbPreviewSources->setCurrentIndex(1);

  applyRunState(RunState::MultipleTest);
  showTestStarted(WindowTexts::multiple(), "MULTITEST");
  clearStatusValues();
}

// Returns false if the user declines the disk space warning or the test fails to start;
// receiveTest is then still null. The source indexes must lie below sourceCount, as sources and
// sourceInfos are read without a check.
bool NDIWindow::startReceiveTest(const QString& mode, int minutes, const QVector<TestedSource>& tested) {
  ReceiveTest::Plan plan;
  plan.mode = mode;
  plan.lengthMs = minutes * qint64(testMinuteMs());
  plan.runtime = QString::fromUtf8(tavo_ndi_backend_report());
  plan.cpu = cpuBrand();
  // The first receiver offers the preview every frame; it converts only those it shows.
  plan.frameSink = ui->vidGlPreview->frameSink();
  // The lists are not replaced while the test runs (heldSources), so these
  // pointers into shownSources stay valid until the test has finished.
  for (const TestedSource& t : tested)
    plan.sources.append({sources[t.sourceIndex], t.sourceIndex, shownSources->name(t.sourceIndex),
                         t.receivers, t.graphBase, sourceInfos[t.sourceIndex].fps});
  const QString warning = ReceiveTest::spaceWarning(plan);
  if (!warning.isEmpty() && !confirm(WindowTexts::lowDiskSpace(), warning, WindowTexts::testAnyway()))
    return false;

  auto* test = new ReceiveTest(this);
  // Connected before start, so that no signal sent while the test gets going is lost.
  connect(test, &ReceiveTest::sourceFrameReceived, this, &NDIWindow::sourceFrameReceived);
  connect(test, &ReceiveTest::sourceFinished, this, &NDIWindow::sourceTestFinished);
  connect(test, &ReceiveTest::measuringEnded, this, &NDIWindow::measuringEnded);
  connect(test, &ReceiveTest::receiverStanding, this, &NDIWindow::showStanding);
  connect(test, &ReceiveTest::finished, this, &NDIWindow::receiveTestFinished);
  if (!test->start(plan)) {
    // The text is fetched before the test that supplies it is deleted.
    const QString why = test->startError();
    delete test;
    showMessage(WindowTexts::noRecordFolder(), why + QStringLiteral(" ") + WindowTexts::testNotStarted());
    return false;
  }
  receiveTest = test;
  ui->resultStrip->clear();
  progressTimer.start(100);
  // The zero point for the progress bar and for the sample times given to liveFigures.
  testClock.start();
  preview.setPreviewWidget(ui->vidGlPreview);
  preview.startPreview();
  return true;
}

// Blanks the rate and length columns and removes the alert colour, so that no row shows a result
// of the previous test.
void NDIWindow::clearStatusValues() {
  for (int r = 0; r < ui->tblStatus->rowCount(); ++r) {
    for (int column : {2, 3})
      if (QTableWidgetItem* item = ui->tblStatus->item(r, column))
        item->setText(QString());
    markStatusRow(r, false, QString());
  }
}

void NDIWindow::measuringEnded(TestEnd reason) {
  // The progress bar shows where the test ended: full at its timer.
  if (progressTimer.isActive()) {
    // The last tick may fall short of the end, hence the fixed 100. For any other reason one more
    // TimeUpdated replaces a value that can be 100 ms old.
    if (reason == TestEnd::Timer)
      ui->progress_viewer->setValue(100);
    else
      TimeUpdated();
    progressTimer.stop();
  }
  preview.stopPreview();
  // Unlocked already here; the other controls wait for applyRunState in receiveTestFinished.
  ui->benchmarkOption->setEnabled(true);
}

void NDIWindow::sourceTestFinished(int) {
  // Once: the ends of a test's sources come one after another.
  if (ui->cmbPreviewSources->count() != 1)
    resetPreviewChoice();
}

void NDIWindow::receiveTestFinished() {
  if (!receiveTest)
    return;
  const TestOutcome outcome = receiveTest->outcome();
  // Deleted later: this runs inside the test's own signal.
  receiveTest->deleteLater();
  // Cleared before applyHeldSources, which does nothing while runInProgress still sees a test.
  receiveTest = nullptr;
  if (!outcome.recordPath.isEmpty()) {
    const QString where = WindowTexts::recordWritten().arg(outcome.recordPath);
    ui->progress_viewer->setToolTip(where);
    ui->progress_viewer->setStatusTip(where);
  }
  // Idle comes before the held list is shown: showSources rebuilds the status table, which is
  // refused while runState is MultipleTest.
  applyRunState(RunState::Idle);
  applyHeldSources();
  ui->resultStrip->showOutcome(outcome);
  if (!outcome.written()) {
    QString text = outcome.error;
    if (!outcome.rowsPath.isEmpty())
      text += QStringLiteral(" ") + WindowTexts::rowsKeptIn().arg(outcome.rowsPath);
    // The box blocks until it is answered, so it opens after the window is back in its idle state.
    showMessage(WindowTexts::recordNotWritten(), text);
  }
  closeIfDone();
}

// With 2 minutes chosen and 60000 ms to the minute, 30000 ms elapsed gives 25 percent. The cap
// covers a clock that has run past the total.
void NDIWindow::TimeUpdated() {
  // The measurement time in test minutes, which tests may shorten.
  const double total = double(ui->timeList->currentIndex() + 1) * testMinuteMs();
  const double percent = double(testClock.elapsed()) * 100.0 / total;
  ui->progress_viewer->setValue(qMin(percent, 100.0));
}

// Any result of exec other than 1 counts as a refusal. A close requested while the box was open is
// caught up by closeIfDone afterwards.
bool NDIWindow::confirm(const QString& title, const QString& text, const QString& button) {
  CustomMessageBox box(nullptr);
  box.setTitle(QString());
  box.setTexts(title, QString(), QString(), text);
  box.setButtonText(button);
  // A counter, not a flag: if a second box opens over the first, closing one does not release the
  // window too early.
  ++messagesShown;
  const bool accepted = box.exec() == 1;
  --messagesShown;
  closeIfDone();
  return accepted;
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
  return receiveTest || analysisRunning;
}

void NDIWindow::requestClose() {
  if (closing)
    return;
  // Set before the stops, since closeIfDone ignores ends reported without it and searchThreadEnded
  // would start another search.
  closing = true;
  if (receiveTest)
    receiveTest->stop(TestEnd::Closed);
  preview.stopPreview();
  stopAnalysisTools();
  // Nothing is terminated: a thread killed inside the runtime would leave its
  // locks held. Each of these ends within a second or so and reports it.
  if (finder)
    finder->requestStop();
  findThread.quit();
  stopProbes();
  ui->loadTrack->stopSampler();
  // Needed when nothing was running, as no end handler would then follow.
  closeIfDone();
}

// stop gets Interrupted first; requestClose calls it again with Closed.
void NDIWindow::interrupt() {
  if (receiveTest)
    receiveTest->stop(TestEnd::Interrupted);
  requestClose();
}

void NDIWindow::trackFinished() {
  samplerEnded = true;
  closeIfDone();
}

// Each call checks the whole list again, so the workers may end in any order and the last one
// brings the close. A new kind of worker needs its condition here and a call from its end handler.
void NDIWindow::closeIfDone() {
  if (!closing || closeSent || messagesShown > 0)
    return;
  if (receiveTest || !probes.isEmpty() || findThread.isRunning() || !samplerEnded || !analysisToolsEnded() ||
      preview.isRunning())
    return;
  // Set before the signal is queued, so that a further call cannot queue a second one.
  closeSent = true;
  // Queued: every other handler of the end that brought us here runs first.
  QMetaObject::invokeMethod(
      this, [this] { emit closeWindow(); }, Qt::QueuedConnection);
}
