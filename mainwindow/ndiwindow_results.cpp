// Live results of a running test.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"

void NDIWindow::sourceFrameReceived(double, int, int, double, int, int, int, int, int, int) {}

void NDIWindow::previewSourceChanged(int index) {
  ui->vidGlPreview->setPreviewSource(ui->cmbPreviewSources->itemData(index, Qt::UserRole).isValid()
                                         ? ui->cmbPreviewSources->itemData(index, Qt::UserRole).toInt()
                                         : -1);
}
