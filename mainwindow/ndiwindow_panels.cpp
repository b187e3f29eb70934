// What the receiver page shows of a test: the charts' title, the figures
// over the charts and the status table's values, each belonging to what it
// names.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"
#include "windowtexts.h"

void NDIWindow::showTestStarted(const QString& title, const QByteArray& testTag) {
  // The title stays with the test's lines, whatever mode is chosen later.
  chartsTitle = title;
  chartsTestTag = testTag;
  ui->L2->setText(title);
  liveFigures.clear();
  ui->L4->clear();
  ui->L8->clear();
}

void NDIWindow::showChartsTitle() {
  if (!chartsTitle.isEmpty())
    ui->L2->setText(chartsTitle);
  else if (ui->multiOption->isChecked())
    ui->L2->setText(WindowTexts::multiple());
  else
    ui->L2->setText(ui->sourceList->currentText());
}

void NDIWindow::takeLiveSample(int sourceIndex, int indexNum, double fps, int ping, bool frame) {
  if (frame)
    liveFigures.take(indexNum, fps, ping, testClock.elapsed());
  // A SINGLE test's receivers are not MULTIPLE's sources.
  if (runState != RunState::MultipleTest)
    return;
  const int row = statusRowOf(sourceIndex);
  if (row < 0)
    return;
  for (int column : {2, 3}) {
    QTableWidgetItem* item = ui->tblStatus->item(row, column);
    if (!item) {
      item = new QTableWidgetItem;
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      ui->tblStatus->setItem(row, column, item);
    }
    item->setData(Qt::EditRole, column == 2 ? WindowTexts::sampleRate(fps) : WindowTexts::sampleLength(ping));
  }
}

void NDIWindow::showLiveFigures() {
  // The weakest receiver, named: the lowest rate and the longest frame now.
  const qint64 now = testClock.elapsed();
  const LiveFigures::Figure rate = liveFigures.lowestRate(now);
  const LiveFigures::Figure length = liveFigures.longestFrame(now);
  if (rate.receiver >= 0)
    ui->L4->setText(WindowTexts::ofReceiver(WindowTexts::sampleRate(rate.value), rate.receiver));
  if (length.receiver >= 0)
    ui->L8->setText(
        WindowTexts::ofReceiver(QStringLiteral("%1 ms").arg(qint64(length.value)), length.receiver));
}

int NDIWindow::statusRowOf(int sourceIndex) const {
  for (int row = 0; row < ui->tblStatus->rowCount(); ++row)
    if (const QTableWidgetItem* number = ui->tblStatus->item(row, 0)) {
      const QVariant source = number->data(Qt::UserRole);
      if (source.isValid() && source.toInt() == sourceIndex)
        return row;
    }
  return -1;
}
