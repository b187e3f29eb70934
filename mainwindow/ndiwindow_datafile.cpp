// Saving a test's charts to a data file and showing them again (revision mode).
#include "datafile.h"
#include "ndiwindow.h"
#include "ui_ndiwindow.h"
#include "windowtexts.h"

#include "charts/customplot.h"
#include "ndi/regularfile.h"
#include "widgets/custommessagebox.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStyle>

// Turns the charts of a test into a data file and draws them back from one. On export, blockOf()
// flattens each plot of the checked mode into rows of numbers, and DataFile::write() joins the
// blocks under a test tag. On import, DataFile::read() gives the blocks back, the file's test tag
// picks the mode to switch to, and applyBlock() feeds each block to a plot. blockOf() and
// applyBlock() must agree on the order of values within a row. Both directions share
// chartsTestTag, so an imported receiver test can be exported again under its own kind.
static_assert(DataFile::maxSeries == CustomPlot::maxSeriesCount, "a data file holds what a chart shows");

namespace {

// Modal: exec() returns only once the box is closed, so callers carry on after that.
void showDataFileError(const QString& text) {
  CustomMessageBox box(nullptr);
  box.setTitle(QString());
  box.setTexts(WindowTexts::fail(), QString(), QString(), text);
  box.setErrorLook();
  box.setButtonText(WindowTexts::ok());
  box.exec();
}

DataBlock blockOf(const QByteArray& tag, const CustomPlot* plot) {
  DataBlock block;
  block.tag = tag;
  block.maxX = DataFile::axisEnd(plot->maxX);
  block.maxY = DataFile::axisEnd(plot->maxY);
  for (int s = 0; s < plot->sourceCount; ++s) {
    QVector<double> rows;
    // Four columns are time, average, maximum, minimum; otherwise a row is time and value.
    if (block.columns() == 4) {
      const QVector<QPointF>& avg = plot->avgPoints(s);
      const QVector<QPointF>& max = plot->maxPoints(s);
      const QVector<QPointF>& min = plot->minPoints(s);
      // Stops at the shortest of the three lists so that each row is complete: with 5 averages, 5
      // maxima and 4 minima, 4 rows are written. The time is taken from the average's point.
      for (int i = 0; i < avg.size() && i < max.size() && i < min.size(); ++i)
        rows << avg[i].x() << avg[i].y() << max[i].y() << min[i].y();
    } else {
      for (const QPointF& p : plot->valuePoints(s))
        rows << p.x() << p.y();
    }
    // Appended even when empty, so that a series keeps its index in the block.
    block.series.append(rows);
  }
  return block;
}

void applyBlock(CustomPlot* plot, const DataBlock& block) {
  plot->setMetaInfo(block.maxX, block.maxY, block.series.size());
  const int columns = block.columns();
  for (int s = 0; s < block.series.size(); ++s) {
    const QVector<double>& rows = block.series[s];
    // A trailing partial row is dropped: 10 values in 4 columns give rows at 0 and 4, and 8 + 4
    // exceeds 10.
    for (int i = 0; i + columns <= rows.size(); i += columns) {
      const int time = int(rows[i]); // the reader gives whole numbers in int range
      // The plot takes minimum, maximum, average, the reverse of the row: 1000, 5, 9, 2 is passed
      // on as time 1000, then 2, 9, 5.
      if (columns == 4)
        plot->appendNewMultiData(s, time, rows[i + 3], rows[i + 2], rows[i + 1]);
      else
        plot->appendNewData(s, time, rows[i + 1]);
    }
  }
}

} // namespace

void NDIWindow::exportData() {
  QFileDialog dialog(this, tr("Export Data"), QString(), tr("Korvane NDI TAVO Data Files (*.tvx)"));
  dialog.setDefaultSuffix(QStringLiteral("tvx"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted)
    return;
  // value(0) gives an empty string for an empty list, where indexing it would be invalid.
  const QString path = dialog.selectedFiles().value(0);
  if (path.isEmpty())
    return;

  QByteArray testTag;
  QVector<DataBlock> blocks;
  if (ui->singleOption->isChecked() || ui->multiOption->isChecked()) {
    // Named after the test the charts show, which may be another mode's.
    testTag = !chartsTestTag.isEmpty()        ? chartsTestTag
              : ui->singleOption->isChecked() ? QByteArray("SINGLETEST")
                                              : QByteArray("MULTITEST");
    blocks << blockOf("FPSCHART", ui->fpsPlot) << blockOf("PINGCHART", ui->pingPlot);
  } else if (ui->analysisOption->isChecked()) {
    testTag = "ANALYSISTEST";
    blocks << blockOf("LATENCYCHART", ui->analysis_latency_plot)
           << blockOf("DATARATECHART", ui->analysis_data_plot);
  }
  // Written beside the target and renamed over it once complete: a failed
  // export leaves an earlier file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    showDataFileError(WindowTexts::dataFileNotWritten(file.errorString()));
    return;
  }
  const QByteArray bytes = DataFile::write(testTag, blocks);
  // After a short write commit() isn't reached, and the QSaveFile discards its temporary file when
  // destroyed.
  if (file.write(bytes) != bytes.size() || !file.commit())
    showDataFileError(WindowTexts::dataFileNotWritten(file.errorString()));
}

void NDIWindow::importData() {
  {
    CustomMessageBox box(nullptr);
    box.setTitle(WindowTexts::revisionMode());
    box.setTexts(WindowTexts::revisionModeActivated(), QString(), QString(), WindowTexts::selectReport());
    box.setButtonText(WindowTexts::loadFile());
    if (box.exec() != 1)
      return;
  }
  QFileDialog dialog(this, tr("Import Data"), QString(), tr("Korvane NDI TAVO Data Files (*.tvx)"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted)
    return;
  const QString path = dialog.selectedFiles().value(0);
  if (path.isEmpty())
    return;
  // Only a regular file, checked once open: a FIFO or a link to a device
  // chosen in the dialog is refused instead of freezing the window.
  const FileReadResult file = readRegularFile(path, DataFile::maxFileSize);
  if (!file.ok()) {
    showDataFileError(WindowTexts::dataFileNotRead(file.error));
    return;
  }

  for (QToolButton* button : {ui->btn_import, ui->btn_import1}) {
    button->setProperty("selected", true);
    // Qt doesn't restyle a widget when a dynamic property changes; unpolish and polish make the
    // style look at "selected" again.
    style()->unpolish(button);
    style()->polish(button);
  }

  const DataFileContent content = DataFile::read(file.bytes);
  // The receiver charts show the file's lines now: their title names it.
  if (content.testTag != "ANALYSISTEST") {
    chartsTitle = QFileInfo(path).fileName();
    chartsTestTag = content.testTag == "MULTITEST" ? QByteArray("MULTITEST") : QByteArray("SINGLETEST");
  }

  if (content.testTag == "SINGLETEST") {
    ui->singleOption->setChecked(true);
    // setChecked() doesn't emit clicked, so it is emitted by hand for the slots that listen to it.
    emit ui->singleOption->clicked(true);
  } else if (content.testTag == "MULTITEST") {
    ui->multiOption->setChecked(true);
    emit ui->multiOption->clicked(true);
  } else if (content.testTag == "ANALYSISTEST") {
    // Leaves before any block is applied, so the plots keep their lines.
    if (!ui->analysisOption->isEnabled()) {
      showDataFileError(WindowTexts::analysisUnavailable());
      return;
    }
    ui->analysisOption->setChecked(true);
    emit ui->analysisOption->clicked(true);
  }

  for (const DataBlock& block : content.blocks) {
    if (block.tag == "FPSCHART")
      applyBlock(ui->fpsPlot, block);
    else if (block.tag == "PINGCHART")
      applyBlock(ui->pingPlot, block);
    else if (block.tag == "DATARATECHART")
      applyBlock(ui->analysis_data_plot, block);
    else
      applyBlock(ui->analysis_latency_plot, block);
  }
  // Told last, so that the blocks which could be read are already drawn; the second argument says
  // whether there were any.
  if (!content.fault.isEmpty())
    showDataFileError(WindowTexts::dataFileDamaged(content.fault, !content.blocks.isEmpty()));
}
