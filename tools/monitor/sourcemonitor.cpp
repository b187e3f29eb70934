/*
 * Keeps one Source per monitored name and turns discovery's list into receiver runs. A timer calls
 * discover(), which marks what is listed and has startRun() begin a run for a listed source that
 * has none and whose retry time has passed. The run's signals lead back here: onRunEnded() takes
 * the run out of its Source, which both allows the next try and lets checkStopped() see that
 * nothing is left running. Sources are not removed while the monitor lives, so the references held
 * by the signal handlers stay valid.
 */
#include "sourcemonitor.h"

#include "monitormetrics.h"
#include "receiverrun.h"
#include "recordrotation.h"

#include <QTimer>

namespace {

qint64 nowMs() {
  return monitorNowNs() / 1000000;
}

} // namespace

SourceMonitor::SourceMonitor(const MonitorOptions& options_, MonitorMetrics& metrics_,
                             RecordRotation* records_)
    : options(options_)
    , metrics(metrics_)
    , records(records_) {
  // Named sources are shown (down) from the start, found or not.
  for (const QString& name : options.sources)
    add(name);
}

SourceMonitor::~SourceMonitor() {
  // The runs go before the finder, and while the Sources their handlers refer to still exist.
  for (auto& source : sources)
    source->run.reset();
  ended.clear();
  if (finder)
    NDIlib_find_destroy(finder);
}

SourceMonitor::Source& SourceMonitor::add(const QString& name) {
  auto source = std::make_unique<Source>();
  source->name = name;
  source->stats = metrics.addSource(name);
  if (records)
    source->record = records->addSource(name, source->stats);
  Source& added = *source;
  // This pointer survives growth of the vector, which moves the owning unique_ptr but not the
  // Source itself.
  byName.insert(name, source.get());
  sources.push_back(std::move(source));
  return added;
}

bool SourceMonitor::start() {
  finder = NDIlib_find_create_v2(nullptr);
  if (!finder)
    return false;
  timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &SourceMonitor::discover);
  timer->start(DiscoveryIntervalMs);
  QTimer::singleShot(0, this, &SourceMonitor::discover);
  return true;
}

void SourceMonitor::discover() {
  ended.clear();
  if (stopping)
    return;
  uint32_t count = 0;
  const NDIlib_source_t* list = NDIlib_find_get_current_sources(finder, &count);
  // Cleared first, so that a source gone from the list gets no new run; a run already going is
  // left alone.
  for (auto& source : sources)
    source->listed = false;
  for (uint32_t i = 0; list && i < count; ++i) {
    if (!list[i].p_ndi_name)
      continue;
    const QString name = QString::fromUtf8(list[i].p_ndi_name);
    Source* source = byName.value(name);
    if (!source && !options.all)
      continue;
    if (!source)
      source = &add(name);
    source->listed = true;
    source->url = QByteArray(list[i].p_url_address ? list[i].p_url_address : "");
  }
  const qint64 now = nowMs();
  for (auto& source : sources)
    if (source->listed && !source->run && now >= source->retryAtMs)
      startRun(*source);
}

void SourceMonitor::startRun(Source& source) {
  source.run = std::make_unique<ReceiverRun>(source.name, source.url, source.stats, source.record);
  connect(source.run.get(), &ReceiverRun::receiving, this, [this, &source] {
    source.receiving = true;
    emit message(source.name + ": receiving from " + QString::fromUtf8(source.url));
  });
  connect(source.run.get(), &ReceiverRun::ended, this, [this, &source] { onRunEnded(source); });
  source.run->start();
}

void SourceMonitor::onRunEnded(Source& source) {
  const QString reason = source.run->endReason();
  ended.push_back(std::move(source.run));
  // A run that ends at 10.0 s allows the next from 12.0 s, begun by the first round at or after
  // that.
  source.retryAtMs = nowMs() + RetryMs;
  // Told when it changes, not at every try while the source stays away.
  if (!stopping && (source.receiving || reason != source.lastReason))
    emit message(source.name + (source.receiving ? ": down" : ": not received") +
                 (reason.isEmpty() ? QString() : ": " + reason));
  source.lastReason = reason;
  source.receiving = false;
  checkStopped();
}

void SourceMonitor::stop() {
  stopping = true;
  if (timer)
    timer->stop();
  for (auto& source : sources)
    if (source->run)
      source->run->stop();
  checkStopped();
}

// Called from stop() and onRunEnded(): with no run going stop() itself emits stopped(), otherwise
// the end of the last run does.
void SourceMonitor::checkStopped() {
  if (!stopping || stopReported)
    return;
  for (const auto& source : sources)
    if (source->run)
      return;
  stopReported = true;
  emit stopped();
}
