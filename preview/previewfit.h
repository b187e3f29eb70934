#pragma once

#include <QSize>

// The largest size of the frame's aspect ratio that fits into the container:
// as wide as the container when the frame is relatively wider, else as high.
// An empty frame or container gives an empty size.
QSize fitPreviewSize(const QSize& frame, const QSize& container);
