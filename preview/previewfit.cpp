/*
 * Scales a frame's size to a container, dropping fractions of a pixel from the computed side.
 */
#include "previewfit.h"

QSize fitPreviewSize(const QSize& frame, const QSize& container) {
  if (frame.width() <= 0 || frame.height() <= 0 || container.width() <= 0 || container.height() <= 0)
    return {};
  const float frameRatio = float(frame.width()) / float(frame.height());
  const float containerRatio = float(container.width()) / float(container.height());
  // 1920 x 1080 in 800 x 600 compares 1.78 with 1.33 and gives 800 x 450.
  if (frameRatio > containerRatio)
    return {container.width(), int(qint64(container.width()) * frame.height() / frame.width())};
  return {int(float(container.height()) * frameRatio), container.height()};
}
