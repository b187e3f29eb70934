#pragma once

#include <QWidget>

// The CPU/GPU load chart. Until the load sampler exists it has no thread of
// its own; stopSampler() still ends with finished(), delivered later from the
// event loop as the sampler's end would be, so the window can close.
class CpuGpuTrack : public QWidget {
  Q_OBJECT
public:
  explicit CpuGpuTrack(QWidget* parent = nullptr);

  // Asks the sampler to end; finished() follows once it has.
  void stopSampler();

signals:
  void finished();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool stopping = false;
};
