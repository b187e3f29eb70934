#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>

// Samples the machine's CPU and GPU load about once a second on a thread of
// its own, until its owner clears `running`; then reports terminate().
class LoadTrack : public QObject {
  Q_OBJECT
public:
  explicit LoadTrack(QObject* parent = nullptr);

  // Set by the owner before the thread starts; cleared to end the loop.
  std::atomic_bool running{false};

  // Clears `running` and cuts the current pause short, so that the pass in
  // progress ends at once with its sample. Safe from any thread.
  void stop();

public slots:
  // The sampling loop; returns once `running` is cleared.
  void start();

signals:
  void gpuCpuLoad(int cpuLoad, int gpuLoad);
  void terminate();
  // Internal: ends the pause of the pass in progress.
  void wake();

private:
  void pause();

  // The previous pass's CPU times; a rate needs two.
  uint64_t previousBusy = 0, previousTotal = 0;
  bool havePrevious = false;
};
