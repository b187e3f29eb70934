// Starting, stopping and closing.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"

#include <QThread>

void NDIWindow::startStopTest() {}

void NDIWindow::stopTest() {}

void NDIWindow::sourceTestFinished(int) {}

void NDIWindow::TimeUpdated() {}

void NDIWindow::startBenchmark() {}

void NDIWindow::requestClose() {
  if (!controllers.isEmpty())
    startStopTest();
  preview.stopPreview();
  // The discovery is not killed: its wait ends by itself within seconds, and
  // the destructor waits for it before the finder and the runtime go.
  findThread.quit();
  ui->loadTrack->stopSampler();
}

void NDIWindow::trackFinished() {
  emit closeWindow();
}
