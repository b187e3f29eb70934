#include "loadtrack.h"
#include "platform.h"

#include <QEventLoop>
#include <QTimer>

LoadTrack::LoadTrack(QObject* parent)
    : QObject(parent) {}

int platform::cpuLoadPercent(const CpuTimes& previous, const CpuTimes& current) {
  if (current.total <= previous.total || current.busy < previous.busy)
    return 0;
  const uint64_t busy = current.busy - previous.busy;
  const uint64_t total = current.total - previous.total;
  return static_cast<int>(busy * 100 / total);
}

void LoadTrack::stop() {
  running = false;
  emit wake();
}

void LoadTrack::pause() {
  // A second's wait that stop() can end early: the thread is never killed
  // mid-read, it is woken.
  QEventLoop loop;
  QTimer::singleShot(1000, &loop, &QEventLoop::quit);
  connect(this, &LoadTrack::wake, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  // A stop() after this test posts its wake to the loop connected above.
  if (running)
    loop.exec();
}

void LoadTrack::start() {
  while (running) {
    pause();
    platform::CpuTimes now;
    int cpuLoad = 0;
    // A rate needs two samples: the first pass reports 0.
    if (platform::readCpuTimes(now)) {
      if (havePrevious)
        cpuLoad = platform::cpuLoadPercent({previousBusy, previousTotal}, now);
      previousBusy = now.busy;
      previousTotal = now.total;
      havePrevious = true;
    }
    emit gpuCpuLoad(cpuLoad, platform::gpuLoad());
  }
  emit terminate();
}
