// Starting, stopping and closing.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"

#include "ndi/sourcefinder.h"

#include <QThread>

void NDIWindow::startStopTest() {
  if (controllers.isEmpty() && ui->analysisOption->isChecked()) {
    startAnalysisRun();
    return;
  }
}

void NDIWindow::stopTest() {}

void NDIWindow::sourceTestFinished(int) {}

void NDIWindow::TimeUpdated() {}

bool NDIWindow::runInProgress() const {
  return !controllers.isEmpty() || analysisRunning;
}

void NDIWindow::requestClose() {
  if (closing)
    return;
  closing = true;
  if (!controllers.isEmpty())
    startStopTest();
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
  if (!closing || closeSent)
    return;
  if (!controllers.isEmpty() || !probes.isEmpty() || findThread.isRunning() || !samplerEnded ||
      !analysisToolsEnded() || preview.isRunning())
    return;
  closeSent = true;
  emit closeWindow();
}
