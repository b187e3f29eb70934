#pragma once

#include <QMetaObject>
#include <QThread>
#include <atomic>

class VideoGlPreview;

// Paces the preview: asks the widget for a frame (requestFrame, queued),
// waits until it has been painted (or until told to stop), then asks again,
// never sooner than the widget's frame interval after the last request (10
// ms; 34 ms on a software renderer). So at most one request is outstanding.
// A hidden widget is never painted; the stop request still ends the wait.
class PreviewThread : public QThread {
public:
  PreviewThread() = default;
  // Stops the pacing and waits for it.
  ~PreviewThread() override;

  // Call in the GUI thread before startPreview; the widget must outlive the
  // pacing.
  void setPreviewWidget(VideoGlPreview* widget);
  // Starts the pacing unless it runs already (a pacing told to stop is waited
  // for and started again).
  void startPreview();
  // Ends the pacing within one step of 10 ms; does not wait.
  void stopPreview();

protected:
  void run() override;

private:
  VideoGlPreview* widget = nullptr;
  QMetaObject::Connection paintedConnection;
  std::atomic<bool> stop{true};
  std::atomic<bool> busy{true};
};
