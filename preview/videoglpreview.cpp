#include "videoglpreview.h"

#include <QPainter>

VideoGlPreview::VideoGlPreview(QWidget* parent)
    : QWidget(parent) {}

void VideoGlPreview::setPreviewSource(int index) {
  source = index;
}

void VideoGlPreview::setFrame(int, int, int, int, uint8_t* data) {
  delete[] data;
}

void VideoGlPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(32, 32, 32));
  emit finishedToRenderPixmap();
}
