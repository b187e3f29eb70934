#include "previewthread.h"

#include "videoglpreview.h"

#include <QElapsedTimer>

namespace {

constexpr unsigned long PacingStepMs = 10;

} // namespace

PreviewThread::~PreviewThread() {
  stopPreview();
  wait();
  disconnect(paintedConnection);
}

void PreviewThread::setPreviewWidget(VideoGlPreview* previewWidget) {
  if (previewWidget == widget)
    return;
  // The pacing reads the widget pointer once it runs; it is not swapped under it.
  stopPreview();
  wait();
  disconnect(paintedConnection);
  widget = previewWidget;
  if (widget) // runs in the GUI thread, right where the paint ends
    paintedConnection =
        connect(widget, &VideoGlPreview::finishedToRenderPixmap, widget, [this] { busy = false; });
}

void PreviewThread::startPreview() {
  if (isRunning() && !stop.load())
    return;
  wait();
  // Cleared here, not in run(): a stop that comes before the thread gets going
  // is then not lost.
  stop = false;
  start(QThread::InheritPriority);
}

void PreviewThread::stopPreview() {
  stop = true;
}

void PreviewThread::run() {
  VideoGlPreview* target = widget;
  if (!target)
    return;
  QElapsedTimer clock;
  clock.start();
  while (!stop.load()) {
    busy = true;
    const qint64 asked = clock.elapsed();
    QMetaObject::invokeMethod(
        target, [target] { target->requestFrame(); }, Qt::QueuedConnection);
    do
      msleep(PacingStepMs);
    while (busy.load() && !stop.load());
    for (qint64 left = target->frameIntervalMs() - (clock.elapsed() - asked); left > 0 && !stop.load();
         left = target->frameIntervalMs() - (clock.elapsed() - asked))
      msleep(static_cast<unsigned long>(qMin<qint64>(left, PacingStepMs)));
  }
}
