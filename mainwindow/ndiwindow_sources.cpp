// The source list: discovery runs, what they deliver, and the info probes.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"
#include "windowtexts.h"

#include "ndi/sourcefinder.h"
#include "ndi/streamreceiver.h"
#include "tools/analysistool.h"
#include "widgets/customheader.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace {

const char* const CheckBoxStyle =
    "QCheckBox {background:none;}QCheckBox::indicator {width:                  12px;height:                 "
    "12px;}QCheckBox::indicator:checked {border-image:url(:/images/selected.png);}QCheckBox::indicator:"
    "unchecked {border-image:url(:/images/unselected.png);}";

QTableWidgetItem* readOnlyItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

QString fpsText(double fps) {
  return QString::number(fps, 'g', 6) + QStringLiteral("fps");
}

} // namespace

void NDIWindow::refreshSource() {
  if (findThread.isRunning() || closing)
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
  if (no_sources == SourceFinder::NoFinder || no_sources == SourceFinder::NoChange) {
    showNoSourceHint(sourceCount == 0);
    return;
  }
  if (no_sources > SourceFinder::NoFinder)
    return;
  // The finder's array is replaced by its next search: keep a copy.
  auto delivered = std::make_shared<const SourceSnapshot>(newSources, no_sources, ++deliveries);
  if (runInProgress()) {
    // The run reads names by index and fills tblStatus: apply it afterwards.
    heldSources = delivered;
    return;
  }
  showSources(delivered);
}

void NDIWindow::applyHeldSources() {
  if (!heldSources || runInProgress())
    return;
  std::shared_ptr<const SourceSnapshot> delivered = std::move(heldSources);
  heldSources.reset();
  showSources(delivered);
}

void NDIWindow::showSources(const std::shared_ptr<const SourceSnapshot>& delivered) {
  // Answers of the earlier lists' probes would be dropped anyway.
  for (const Probe& probe : qAsConst(probes))
    probe.receiver->running = false;

  // Nothing below may find the old records: clearing the lists calls back.
  delete[] sourceChecks;
  delete[] sourceInfos;
  sourceChecks = nullptr;
  sourceInfos = nullptr;
  sourceCount = 0;
  shownSources = delivered;
  sources = delivered->sources();

  ui->sourceList->clear();
  ui->sourceTable->setRowCount(0);
  ui->detailTable->setRowCount(0);
  ui->tblStatus->setRowCount(0);
  sourceHeader->setBoxChecked(false);

  const int count = delivered->count();
  showNoSourceHint(count == 0);
  if (count == 0)
    return;

  sourceChecks = new QCheckBox*[count]();
  sourceInfos = new SourceInfo[count];
  sourceCount = count;
  for (int i = 0; i < count; ++i) {
    const QString name = delivered->name(i);
    SourceInfo& info = sourceInfos[i];
    info.name = sources[i].p_ndi_name;
    info.url = sources[i].p_url_address;
    info.index = i;

    ui->sourceList->addItem(name);
    ui->sourceTable->insertRow(i);
    ui->detailTable->insertRow(i);

    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    auto* box = new QCheckBox(container);
    box->setStyleSheet(QString::fromLatin1(CheckBoxStyle));
    layout->addWidget(box);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    ui->sourceTable->setCellWidget(i, 0, container);
    sourceChecks[i] = box;

    ui->sourceTable->setItem(i, 1, readOnlyItem(QString::number(i + 1)));
    ui->sourceTable->setItem(i, 2, readOnlyItem(name));
    ui->sourceTable->setRowHeight(i, 20);
    connect(box, &QCheckBox::stateChanged, this, &NDIWindow::rebuildStatusTable);

    ui->detailTable->setItem(i, 0, readOnlyItem(QString::number(i + 1)));
    ui->detailTable->setItem(i, 1, readOnlyItem(name));
    ui->detailTable->setItem(i, 2, readOnlyItem(QString::fromUtf8(info.url)));

    startProbe(i);
  }
}

void NDIWindow::startProbe(int index) {
  auto* thread = new QThread(this);
  thread->setObjectName(QStringLiteral("sourceProbe"));
  auto* receiver = new StreamReceiver;
  receiver->source = sources[index];
  receiver->mode = StreamReceiver::ProbeMode;
  receiver->running = true;
  connect(thread, &QThread::started, receiver, &StreamReceiver::start);
  connect(receiver, &StreamReceiver::finished, thread, &QThread::quit);
  // Row `index` of a later delivery may be another source.
  const std::uint64_t generation = shownSources->generation();
  connect(receiver, &StreamReceiver::streamInfo, this,
          [this, index, generation](double fps, int format, int width, int height) {
            if (shownSources && shownSources->generation() == generation)
              onSourceInfo(index, fps, format, width, height);
          });
  connect(thread, &QThread::finished, this, [this, thread] { probeFinished(thread); });
  receiver->moveToThread(thread);
  probes.append({thread, receiver, shownSources});
  thread->start(QThread::InheritPriority);
}

void NDIWindow::probeFinished(QThread* thread) {
  for (int k = 0; k < probes.size(); ++k) {
    if (probes.at(k).thread != thread)
      continue;
    const Probe probe = probes.takeAt(k);
    probe.thread->wait();
    delete probe.receiver;
    delete probe.thread;
    break;
  }
  closeIfDone();
}

void NDIWindow::stopProbes() {
  for (const Probe& probe : qAsConst(probes))
    probe.receiver->running = false;
}

void NDIWindow::onSourceInfo(int index, double fps, int format, int width, int height) {
  if (!sourceInfos || index < 0 || index >= sourceCount)
    return;
  SourceInfo& info = sourceInfos[index];
  info.width = width;
  info.height = height;
  info.format = format;
  info.fps = fps;
  ui->detailTable->setItem(index, 3, readOnlyItem(videoFormatName(format)));
  ui->detailTable->setItem(index, 4, readOnlyItem(fpsText(fps)));
  ui->detailTable->setItem(index, 5, readOnlyItem(QString::number(width)));
  ui->detailTable->setItem(index, 6, readOnlyItem(QString::number(height)));
  if (ui->sourceList->currentIndex() == index)
    showSourceLabels(info);
}

void NDIWindow::showSourceLabels(const SourceInfo& info) {
  ui->label_videoFormat->setText(videoFormatName(info.format));
  ui->label_videoFPS->setText(fpsText(info.fps));
  ui->label_videoWidth->setText(QString::number(info.width));
  ui->label_videoHeight->setText(QString::number(info.height));
}

void NDIWindow::showSourceInfo(int index) {
  if (sourceInfos && index >= 0 && index < sourceCount && sourceInfos[index].width > 0)
    showSourceLabels(sourceInfos[index]);
  // In MULTIPLE the progress title names the mode, not one source.
  if (!ui->multiOption->isChecked())
    ui->L2->setText(ui->sourceList->currentText());
  ui->lblAnalysisProgressStatusValue->setText(ui->sourceList->currentText());
}

void NDIWindow::rebuildStatusTable() {
  ui->tblStatus->setRowCount(0);
  bool allChecked = true;
  bool noneChecked = true;
  for (int r = 0; r < ui->sourceTable->rowCount() && r < sourceCount; ++r) {
    const Qt::CheckState state = sourceChecks[r]->checkState();
    allChecked = allChecked && state == Qt::Checked;
    noneChecked = noneChecked && state == Qt::Unchecked;
    if (state != Qt::Checked)
      continue;
    const int row = ui->tblStatus->rowCount();
    ui->tblStatus->insertRow(row);
    ui->tblStatus->setItem(row, 0, readOnlyItem(QString::number(r + 1)));
    ui->tblStatus->setItem(row, 1, readOnlyItem(shownSources->name(r)));
    ui->tblStatus->setItem(row, 2, readOnlyItem(QString()));
    ui->tblStatus->setItem(row, 3, readOnlyItem(QString()));
  }
  if (allChecked)
    sourceHeader->setBoxChecked(true);
  if (noneChecked)
    sourceHeader->setBoxChecked(false);
}

void NDIWindow::setAllSourcesChecked(bool checked) {
  for (int r = 0; r < ui->sourceTable->rowCount() && r < sourceCount; ++r)
    sourceChecks[r]->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void NDIWindow::showNoSourceHint(bool show) {
  // LAN discovery is off unless asked for: say how to reach other machines.
  const QString hint = show ? WindowTexts::noSourceHint() : QString();
  ui->sourceList->setPlaceholderText(show ? WindowTexts::noSourcePlaceholder() : QString());
  ui->sourceList->setToolTip(hint);
  ui->sourceTable->setToolTip(hint);
}
