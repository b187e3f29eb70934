// Live results of a running test.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"
#include "windowtexts.h"

void NDIWindow::sourceFrameReceived(double fps, int time, int, double defaultFPS, int width, int height, int,
                                    int ping, int sourceIndex, int indexNum) {
  if (!receiveTest) {
    // A late sample of a test that has ended.
    if (ui->cmbPreviewSources->count() != 1)
      resetPreviewChoice();
    return;
  }
  if (!ui->fpsPlot->hasSeriesRate(indexNum)) {
    // The charts mark late frames by the source's frame period, and let the
    // axes grow only once the receiver's rate window has filled.
    const bool probed = sourceIndex >= 0 && sourceIndex < sourceCount && sourceInfos[sourceIndex].fps > 0;
    const double rate = probed ? sourceInfos[sourceIndex].fps : defaultFPS;
    ui->fpsPlot->setSeriesRate(indexNum, rate);
    ui->pingPlot->setSeriesRate(indexNum, rate);
  }
  if (width == 0 && height == 0) {
    emit frameRender(indexNum, time, 0.0);
    emit pingRender(indexNum, time, 0.0);
    takeLiveSample(sourceIndex, indexNum, 0, 0, false);
    return;
  }
  emit frameRender(indexNum, time, fps);
  emit pingRender(indexNum, time, double(ping));
  takeLiveSample(sourceIndex, indexNum, fps, ping, true);
}

void NDIWindow::showStanding(int sourceIndex, int indexNum, bool fallenShort, const QString& why) {
  ui->fpsPlot->setSeriesAlert(indexNum, fallenShort, why);
  ui->pingPlot->setSeriesAlert(indexNum, fallenShort, why);
  // A SINGLE test's receivers are not MULTIPLE's sources.
  if (runState == RunState::MultipleTest)
    markStatusRow(statusRowOf(sourceIndex), fallenShort, why);
}

void NDIWindow::markStatusRow(int row, bool fallenShort, const QString& why) {
  if (row < 0 || row >= ui->tblStatus->rowCount())
    return;
  for (int column = 0; column < ui->tblStatus->columnCount(); ++column) {
    QTableWidgetItem* item = ui->tblStatus->item(row, column);
    if (!item)
      continue;
    item->setData(Qt::ForegroundRole, fallenShort ? QVariant(QColor(255, 16, 16)) : QVariant());
    item->setToolTip(why);
  }
}

void NDIWindow::previewSourceChanged(int) {
  // The current item's data, whatever the signal's argument says.
  const int data = ui->cmbPreviewSources->currentData(Qt::UserRole).toInt();
  ui->vidGlPreview->setPreviewSource(data);
  if (data != -1) {
    ui->lblDefaultImage->hide();
    ui->widPreviewWrapper->show();
    ui->vidGlPreview->repaint();
  } else {
    ui->lblDefaultImage->show();
    ui->widPreviewWrapper->hide();
  }
}

void NDIWindow::resetPreviewChoice() {
  ui->cmbPreviewSources->clear();
  ui->cmbPreviewSources->addItem(WindowTexts::none(), -1);
  ui->cmbPreviewSources->setCurrentIndex(0);
  ui->vidGlPreview->setPreviewSource(-1);
  ui->lblDefaultImage->show();
  ui->widPreviewWrapper->hide();
}

QString NDIWindow::videoFormatText(int fourcc, int codec) {
  return videoFormatName(fourcc) + QStringLiteral(" \u00b7 ") + videoCodecName(codec);
}

QString NDIWindow::videoFormatName(int fourcc) {
  struct Name {
    quint32 code;
    const char* text;
  };
  // BGRX and RGBX are shown without their X.
  static const Name names[] = {
      {0x59565955, "UYVY"}, {0x41565955, "UYVA"}, {0x36313250, "P216"}, {0x36314150, "PA16"},
      {0x32315659, "YV12"}, {0x30323449, "I420"}, {0x3231564E, "NV12"}, {0x41524742, "BGRA"},
      {0x58524742, "BGR"},  {0x41424752, "RGBA"}, {0x58424752, "RGB"},
  };
  for (const Name& name : names)
    if (name.code == quint32(fourcc))
      return QString::fromLatin1(name.text);
  return QString();
}
