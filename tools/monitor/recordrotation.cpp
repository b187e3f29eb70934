#include "recordrotation.h"

#include "monitormetrics.h"
#include "ndi/recordaccumulator.h"
#include "ndi/recordfile.h"

#include <QTimer>

namespace {

qint64 nowMs() {
  return monitorNowNs() / 1000000;
}

// A counter's growth over a period; unknown when the runtime never reported it.
qint64 growth(qint64 atStart, qint64 atEnd) {
  if (atEnd < 0)
    return Unknown;
  return atEnd - qMax<qint64>(atStart, 0);
}

} // namespace

RecordRotation::RecordRotation(const QString& folder_, qint64 periodMs_, const TestFacts& machine_)
    : folder(folder_)
    , periodMs(periodMs_)
    , machine(machine_) {}

RecordRotation::~RecordRotation() = default;

RecordBuffer* RecordRotation::addSource(const QString& name, const SourceStats* stats) {
  auto source = std::make_unique<Source>();
  source->buffer = std::make_unique<RecordBuffer>(name, stats);
  source->atStart = stats->snapshot(monitorNowNs());
  RecordBuffer* buffer = source->buffer.get();
  std::lock_guard<std::mutex> lock(mutex);
  sources.push_back(std::move(source));
  return buffer;
}

void RecordRotation::start() {
  periodStartMs = nowMs();
  periodStartWall = QDateTime::currentDateTime();
  timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, &RecordRotation::rotateDue);
  scheduleNext();
}

void RecordRotation::scheduleNext() {
  timer->start(static_cast<int>(qMax<qint64>(0, periodStartMs + periodMs - nowMs())));
}

void RecordRotation::rotateDue() {
  // The periods keep their length whenever the timer fires: a late timer
  // (a busy machine) delays the writing, not the boundary.
  while (!finished && nowMs() >= periodStartMs + periodMs)
    closePeriod(periodStartMs + periodMs);
  if (!finished)
    scheduleNext();
}

void RecordRotation::finish(qint64 endMs) {
  if (finished)
    return;
  if (timer)
    timer->stop();
  rotateDue(); // a period that ended before the stop is its own
  closePeriod(qMax(endMs, periodStartMs));
  finished = true;
}

void RecordRotation::closePeriod(qint64 endMs) {
  TestFacts test = machine;
  test.mode = "monitor";
  test.start = periodStartWall;
  test.plannedLengthMs = test.actualLengthMs = endMs - periodStartMs;
  std::vector<Source*> list;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& source : sources)
      list.push_back(source.get());
  }
  for (Source* source : list)
    writeRecordOf(*source, endMs, test);
  periodStartWall = periodStartWall.addMSecs(endMs - periodStartMs);
  periodStartMs = endMs;
}

void RecordRotation::writeRecordOf(Source& source, qint64 endMs, const TestFacts& test) {
  source.samples += source.buffer->take();
  QByteArray rows;
  RecordAccumulator record;
  QVector<MonitorSample> later;
  for (const MonitorSample& s : qAsConst(source.samples)) {
    if (s.atMs >= endMs) {
      later.append(s);
      continue;
    }
    const int time = static_cast<int>(qMax<qint64>(0, s.atMs - periodStartMs));
    RecordSample row{source.buffer->name(), s.width, s.height, s.defaultFps, time, 1, s.fps, s.ping};
    rows += recordRow(row) + '\n';
    record.add(row);
  }
  source.samples = later;

  const SourceSnapshot atEnd = source.buffer->stats().snapshot(monitorNowNs());
  ReceiverFacts facts;
  facts.sourceName = source.buffer->name();
  facts.receiverIndex = 1;
  facts.rateN = atEnd.rateN;
  facts.rateD = atEnd.rateD;
  facts.framesReceived = growth(source.atStart.runtimeFrames, atEnd.runtimeFrames);
  facts.lostBefore = growth(source.atStart.lostBefore, atEnd.lostBefore);
  facts.droppedInside = growth(source.atStart.droppedInside, atEnd.droppedInside);
  facts.endTimeMs = test.actualLengthMs;
  facts.codec = videoCodecName(atEnd.codec);
  source.atStart = atEnd;

  RecordingFile file;
  if (!file.open(test.start, folder) || !file.append(rows) || !file.complete()) {
    emit message(source.buffer->name() + ": no record for this period: " + file.error());
    return;
  }
  QString error;
  if (!writeSummaryBeside(file.path(), test, record.summaries({facts}), &error))
    emit message(source.buffer->name() + ": " + error);
  else
    emit message(source.buffer->name() + ": record " + file.path());
}
