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
#include <QHash>
#include <QSet>

namespace {

// Keeps the source lists in step with what the searches deliver and fills in each source's format
// through a probe. Searches follow one another on findThread; getNDISource copies each delivery
// into a snapshot, which showSources puts into the tables at once or, if a run is on, after it
// through applyHeldSources. sourceChecks, sourceInfos and the table rows share one index that
// holds for the current shownSources, so probe answers are matched by the snapshot's generation.
// The check marks in turn decide the rows rebuildStatusTable writes.
const char* const CheckBoxStyle =
    "QCheckBox {background:none;}QCheckBox::indicator {width:                  12px;height:                 "
    "12px;}QCheckBox::indicator:checked {border-image:url(:/images/selected.png);}QCheckBox::indicator:"
    "unchecked {border-image:url(:/images/unselected.png);}";

// A cell without an item, for which the table returns null, reads as empty text.
QString cellText(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item ? item->text() : QString();
}

// The item has no owner until setItem hands it to a table, which deletes it from then on.
QTableWidgetItem* readOnlyItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

} // namespace

// Starts a full search now if the thread is idle. If a following search is running, it is
// cancelled and searchThreadEnded starts the full one in its place.
void NDIWindow::refreshSource() {
  if (closing || !finder)
    return;
  ui->label_source->setText(WindowTexts::findingSources());
  if (findThread.isRunning()) {
    // A full search already runs; a following one gives way to one.
    if (runningSearch == SourceFinder::Kind::Follow) {
      // Set before the cancel, so that the end of the cancelled search already finds the request.
      fullSearchWanted = true;
      finder->cancelSearch();
    }
  } else {
    startSearch(SourceFinder::Kind::Full);
  }
  // The tool can be gone while its mode is still chosen. setChecked does not send clicked, so the
  // signal is sent by hand to run the mode's handlers.
  if (!isAnalysisToolInstalled() && ui->analysisOption->isChecked()) {
    ui->singleOption->setChecked(true);
    emit ui->singleOption->clicked();
  }
  ui->analysisOption->setToolTip(isAnalysisToolInstalled() ? QString() : analysisToolMissing());
}

// Call it with findThread stopped: QThread::start does nothing on a running thread, and
// runningSearch would then name a search that did not begin.
void NDIWindow::startSearch(SourceFinder::Kind kind) {
  runningSearch = kind;
  finder->setNextSearch(kind);
  findThread.start(QThread::InheritPriority);
}

void NDIWindow::searchThreadEnded() {
  // Between searches the lists follow the network: the next one starts at
  // once, a full one if the user asked for it meanwhile.
  // Without a finder every search ends at once: following would spin.
  if (closing || destroying || !finder || !finder->hasFinder()) {
    // The search thread is one of the things closeIfDone waits for, so its end may be the last
    // one.
    closeIfDone();
    return;
  }
  // Taken and cleared before the start, so that a request made during the next search counts anew.
  const bool full = fullSearchWanted;
  fullSearchWanted = false;
  startSearch(full ? SourceFinder::Kind::Full : SourceFinder::Kind::Follow);
}

// A full search still wanted means that the one just ended gave way to it, so the "finding" text
// stays. This works as long as it runs before searchThreadEnded clears the flag.
void NDIWindow::findThreadFinished() {
  if (!fullSearchWanted)
    ui->label_source->setText(WindowTexts::ndiSources());
}

// no_sources is a count or one of two codes. The codes keep the list and refresh just the hint; a
// value above NoFinder is ignored.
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

// The run must be over in runInProgress's terms before this is called, otherwise the delivery
// stays held.
void NDIWindow::applyHeldSources() {
  if (!heldSources || runInProgress())
    return;
  std::shared_ptr<const SourceSnapshot> delivered = std::move(heldSources);
  heldSources.reset();
  showSources(delivered);
}

// Replaces the whole list in a fixed order: save what is to survive, free the old records, empty
// the tables, build the new rows. It must not run during a test, whose plan points into the old
// snapshot.
void NDIWindow::showSources(const std::shared_ptr<const SourceSnapshot>& delivered) {
  // Answers of the earlier lists' probes would be dropped anyway.
  for (const Probe& probe : qAsConst(probes))
    probe.receiver->running = false;

  // The list follows the network: what the user chose, and what the probes
  // found out, stay with the sources that are still there.
  QSet<QString> checked;
  QHash<QString, SourceInfo> probed; // by name and address
  // The line feed keeps the parts apart; without it "ab" with "c" and "a" with "bc" would make the
  // same key. With the address in the key, a source that kept its name but moved is probed again.
  const auto key = [](const char* name, const char* url) {
    return QString::fromUtf8(name) + QLatin1Char('\n') + QString::fromUtf8(url);
  };
  for (int i = 0; i < sourceCount; ++i) {
    if (sourceChecks[i]->checkState() == Qt::Checked)
      checked.insert(shownSources->name(i));
    // A width of 0 means the probe has not answered; such a record is not carried over.
    if (sourceInfos[i].width > 0)
      probed.insert(key(sourceInfos[i].name, sourceInfos[i].url), sourceInfos[i]);
  }
  // Read before the list is cleared, to choose the same source again at the end.
  const QString selected = ui->sourceList->currentText();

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

  // The parentheses set the pointers to null until each row has its box.
  sourceChecks = new QCheckBox*[count]();
  sourceInfos = new SourceInfo[count];
  sourceCount = count;
  for (int i = 0; i < count; ++i) {
    const QString name = delivered->name(i);
    SourceInfo& info = sourceInfos[i];
    // An unknown key yields a default record, which leads to a new probe at the end of this pass.
    info = probed.value(key(sources[i].p_ndi_name, sources[i].p_url_address));
    // Rewritten for carried-over records too, since these fields belong to the new list: a source
    // that moved from row 2 to row 4 needs index 4.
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
    // Restored before stateChanged is connected, as rebuildStatusTable would otherwise run before
    // this box is in sourceChecks. One rebuild after the loop covers all rows.
    box->setChecked(checked.contains(name));
    layout->addWidget(box);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    // The table takes ownership of the container and, through it, of the box. sourceChecks just
    // borrows the pointers, so deleting the array frees no box.
    ui->sourceTable->setCellWidget(i, 0, container);
    sourceChecks[i] = box;

    ui->sourceTable->setItem(i, 1, readOnlyItem(QString::number(i + 1)));
    ui->sourceTable->setItem(i, 2, readOnlyItem(name));
    ui->sourceTable->setRowHeight(i, 20);
    connect(box, &QCheckBox::stateChanged, this, &NDIWindow::rebuildStatusTable);

    ui->detailTable->setItem(i, 0, readOnlyItem(QString::number(i + 1)));
    ui->detailTable->setItem(i, 1, readOnlyItem(name));
    ui->detailTable->setItem(i, 2, readOnlyItem(QString::fromUtf8(info.url)));

    if (info.width > 0)
      showProbedDetails(i);
    else
      startProbe(i);
  }
  if (!checked.isEmpty())
    rebuildStatusTable();
  const int again = ui->sourceList->findText(selected);
  // -1 means the source is gone, and 0 needs no call, because a combo box selects the first item
  // added while it is empty.
  if (again > 0)
    ui->sourceList->setCurrentIndex(again);
}

// Gives the source at this index a receiver on a thread of its own. The receiver has no parent
// because moveToThread refuses objects that have one; probeFinished deletes both.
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
  // With this window as context the lambda runs in its thread, so an answer can arrive after the
  // list was replaced. The generation check drops it.
  connect(receiver, &StreamReceiver::streamInfo, this,
          [this, index, generation](double fps, int format, int width, int height, int codec) {
            if (shownSources && shownSources->generation() == generation)
              onSourceInfo(index, fps, format, width, height, codec);
          });
  connect(thread, &QThread::finished, this, [this, thread] { probeFinished(thread); });
  receiver->moveToThread(thread);
  // Listed before the thread starts, so that its end finds the entry. The snapshot goes along to
  // keep the source's strings alive if the list is replaced meanwhile.
  probes.append({thread, receiver, shownSources});
  thread->start(QThread::InheritPriority);
}

void NDIWindow::probeFinished(QThread* thread) {
  for (int k = 0; k < probes.size(); ++k) {
    if (probes.at(k).thread != thread)
      continue;
    // Taken out of the list first, so that closeIfDone no longer counts it.
    const Probe probe = probes.takeAt(k);
    // finished is sent shortly before the thread has really ended; deleting a QThread that still
    // runs would abort the program.
    probe.thread->wait();
    delete probe.receiver;
    delete probe.thread;
    break;
  }
  closeIfDone();
}

// Just lowers the flags and does not wait. Each probe ends by itself and is cleared up in
// probeFinished.
void NDIWindow::stopProbes() {
  for (const Probe& probe : qAsConst(probes))
    probe.receiver->running = false;
}

void NDIWindow::onSourceInfo(int index, double fps, int format, int width, int height, int codec) {
  if (!sourceInfos || index < 0 || index >= sourceCount)
    return;
  SourceInfo& info = sourceInfos[index];
  info.width = width;
  info.height = height;
  info.format = format;
  info.fps = fps;
  info.codec = codec;
  showProbedDetails(index);
  // The labels describe the selected source alone, so answers for other rows must not overwrite
  // them.
  if (ui->sourceList->currentIndex() == index)
    showSourceLabels(index);
}

// The index must be valid; it is not checked here. setItem replaces and deletes an item already in
// the cell, so a repeated answer is no problem.
void NDIWindow::showProbedDetails(int index) {
  const SourceInfo& info = sourceInfos[index];
  ui->detailTable->setItem(index, 3, readOnlyItem(videoFormatText(info.format, info.codec)));
  ui->detailTable->setItem(index, 4, readOnlyItem(WindowTexts::rate(info.fps)));
  ui->detailTable->setItem(index, 5, readOnlyItem(QString::number(info.width)));
  ui->detailTable->setItem(index, 6, readOnlyItem(QString::number(info.height)));
}

// An index of -1, which an empty combo box reports, counts as not probed and blanks the labels.
void NDIWindow::showSourceLabels(int index) {
  // Only the source's own probe: nothing, until it has answered.
  const bool probed = sourceInfos && index >= 0 && index < sourceCount && sourceInfos[index].width > 0;
  const SourceInfo info = probed ? sourceInfos[index] : SourceInfo();
  ui->label_videoFormat->setText(probed ? videoFormatText(info.format, info.codec) : QString());
  ui->label_videoFPS->setText(probed ? WindowTexts::rate(info.fps) : QString());
  ui->label_videoWidth->setText(probed ? QString::number(info.width) : QString());
  ui->label_videoHeight->setText(probed ? QString::number(info.height) : QString());
}

void NDIWindow::showSourceInfo(int index) {
  showSourceLabels(index);
  showChartsTitle();
  ui->lblAnalysisProgressStatusValue->setText(ui->sourceList->currentText());
}

// Brings the header box and the status table in line with the check marks. It runs on every change
// of a mark and again when a MULTIPLE test ends.
void NDIWindow::rebuildStatusTable() {
  bool allChecked = true;
  bool noneChecked = true;
  for (int r = 0; r < ui->sourceTable->rowCount() && r < sourceCount; ++r) {
    const Qt::CheckState state = sourceChecks[r]->checkState();
    allChecked = allChecked && state == Qt::Checked;
    noneChecked = noneChecked && state == Qt::Unchecked;
  }
  // Mixed marks leave the header box as it is. With no rows both flags stay true, and the second
  // call leaves it unchecked.
  if (allChecked)
    sourceHeader->setBoxChecked(true);
  if (noneChecked)
    sourceHeader->setBoxChecked(false);
  // During a MULTIPLE test the table lists its sources; the check marks are
  // for the next one (applied when this one ends).
  if (runState == RunState::MultipleTest)
    return;

  // Values stay beside the source they belong to.
  QHash<int, QPair<QString, QString>> values;
  // Saved by source, not by row: with sources 1 and 4 listed, checking 2 moves source 4 from row 1
  // to row 2, where it finds its values under key 4. A newly listed source gets empty cells.
  for (int row = 0; row < ui->tblStatus->rowCount(); ++row)
    if (const QTableWidgetItem* number = ui->tblStatus->item(row, 0))
      values.insert(number->data(Qt::UserRole).toInt(),
                    {cellText(ui->tblStatus, row, 2), cellText(ui->tblStatus, row, 3)});
  ui->tblStatus->setRowCount(0);
  for (int r = 0; r < ui->sourceTable->rowCount() && r < sourceCount; ++r) {
    if (sourceChecks[r]->checkState() != Qt::Checked)
      continue;
    const int row = ui->tblStatus->rowCount();
    ui->tblStatus->insertRow(row);
    QTableWidgetItem* number = readOnlyItem(QString::number(r + 1));
    // statusRowOf searches for this key to bring live samples and alerts to the right row.
    number->setData(Qt::UserRole, r); // the row's key: the source
    ui->tblStatus->setItem(row, 0, number);
    QTableWidgetItem* name = readOnlyItem(shownSources->name(r));
    name->setToolTip(name->text()); // the column may show it cut short
    ui->tblStatus->setItem(row, 1, name);
    ui->tblStatus->setItem(row, 2, readOnlyItem(values.value(r).first));
    ui->tblStatus->setItem(row, 3, readOnlyItem(values.value(r).second));
  }
}

// Every box that changes sends stateChanged, so the status table is rebuilt once for each of them.
void NDIWindow::setAllSourcesChecked(bool checked) {
  for (int r = 0; r < ui->sourceTable->rowCount() && r < sourceCount; ++r)
    sourceChecks[r]->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Called with false it clears all three texts, so that no hint stays on a filled list.
void NDIWindow::showNoSourceHint(bool show) {
  // LAN discovery is off unless asked for: say how to reach other machines.
  const QString hint = show ? WindowTexts::noSourceHint() : QString();
  ui->sourceList->setPlaceholderText(show ? WindowTexts::noSourcePlaceholder() : QString());
  ui->sourceList->setToolTip(hint);
  ui->sourceTable->setToolTip(hint);
}
