/*
 * Owns the figures of the monitored sources and gathers them for a scrape. Collect() takes its
 * snapshots under the list's lock and builds the metric families after releasing it, while the
 * load figures are atomics outside that lock.
 */
#include "monitormetrics.h"

#include <chrono>

qint64 monitorNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SourceStats* MonitorMetrics::addSource(const QString& name) {
  std::lock_guard<std::mutex> lock(mutex);
  // The list holds pointers, so when it grows only they move and the addresses handed out earlier
  // stay valid.
  sources.push_back(std::make_unique<SourceStats>(name));
  return sources.back().get();
}

void MonitorMetrics::setLoad(int cpu, int gpu) {
  cpuPercent = cpu;
  gpuPercent = gpu;
}

void MonitorMetrics::noteSilences() const {
  const qint64 now = monitorNowNs();
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& source : sources)
    source->noteSilence(now);
}

std::vector<prometheus::MetricFamily> MonitorMetrics::Collect() const {
  std::vector<SourceSnapshot> snapshots;
  {
    const qint64 now = monitorNowNs();
    std::lock_guard<std::mutex> lock(mutex);
    snapshots.reserve(sources.size());
    for (const auto& source : sources) {
      // A standstill in progress is counted before it is shown.
      source->noteSilence(now);
      snapshots.push_back(source->snapshot(now));
    }
  }
  return monitorFamilies(snapshots, MachineLoad{cpuPercent.load(), gpuPercent.load()});
}
