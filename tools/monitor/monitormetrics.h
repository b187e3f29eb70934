#pragma once

#include "metricfamilies.h"
#include "sourcestats.h"

#include <prometheus/collectable.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// What the exposer serves at /metrics: every monitored source's figures and
// the machine's load, gathered at each scrape (in the exposer's threads).
// A scrape holds the list's lock only to read the sources' atomics, and no
// receiver ever takes it, so a scrape never holds up a frame.
class MonitorMetrics : public prometheus::Collectable {
public:
  // A new source, kept for the life of the monitor (a source that goes away
  // stays, marked down). The pointer stays valid as long as this object.
  SourceStats* addSource(const QString& name);
  // From the load sampler's thread.
  void setLoad(int cpuPercent, int gpuPercent);
  // Counts the standstills in progress now (see SourceStats::noteSilence).
  void noteSilences() const;

  std::vector<prometheus::MetricFamily> Collect() const override;

private:
  mutable std::mutex mutex; // the list only
  std::vector<std::unique_ptr<SourceStats>> sources;
  std::atomic<int> cpuPercent{-1};
  std::atomic<int> gpuPercent{-1};
};

// Now on the steady clock that every figure of the monitor is timed with.
qint64 monitorNowNs();
