// Live results of a running test.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"

void NDIWindow::sourceFrameReceived(double, int, int, double, int, int, int, int, int, int) {}

void NDIWindow::previewSourceChanged(int index) {
  ui->vidGlPreview->setPreviewSource(ui->cmbPreviewSources->itemData(index, Qt::UserRole).isValid()
                                         ? ui->cmbPreviewSources->itemData(index, Qt::UserRole).toInt()
                                         : -1);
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
