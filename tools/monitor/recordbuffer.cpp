/*
 * Passes one source's frame samples between threads: append() adds under the lock, and take()
 * swaps the full list for an empty one.
 */
#include "recordbuffer.h"

RecordBuffer::RecordBuffer(const QString& name, const SourceStats* stats)
    : sourceName(name)
    , sourceStats(stats) {}

void RecordBuffer::append(const MonitorSample& sample) {
  std::lock_guard<std::mutex> lock(mutex);
  samples.append(sample);
}

QVector<MonitorSample> RecordBuffer::take() {
  QVector<MonitorSample> taken;
  std::lock_guard<std::mutex> lock(mutex);
  taken.swap(samples);
  return taken;
}
