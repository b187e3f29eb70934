// The source list: discovery runs and what they deliver.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"
#include "windowtexts.h"

#include "tools/analysistool.h"

void NDIWindow::refreshSource() {
  if (findThread.isRunning())
    return;
  ui->label_source->setText(WindowTexts::findingSources());
  findThread.start(QThread::InheritPriority);
  if (!isAnalysisToolInstalled() && ui->analysisOption->isChecked()) {
    ui->singleOption->setChecked(true);
    emit ui->singleOption->clicked();
  }
  ui->analysisOption->setToolTip(isAnalysisToolInstalled()
                                     ? QString()
                                     : WindowTexts::installAnalysisTool() + analysisToolDownloadAddress());
}

void NDIWindow::findThreadFinished() {
  ui->label_source->setText(WindowTexts::ndiSources());
}

void NDIWindow::getNDISource(const NDIlib_source_t* newSources, int no_sources) {
  // Filling the lists and probing each source comes with the source handling.
  if (no_sources >= 10000)
    return;
  sources = no_sources > 0 ? newSources : nullptr;
}

void NDIWindow::showSourceInfo(int) {
  ui->L2->setText(ui->sourceList->currentText());
  ui->lblAnalysisProgressStatusValue->setText(ui->sourceList->currentText());
}

void NDIWindow::rebuildStatusTable() {}

void NDIWindow::setAllSourcesChecked(bool) {}
