/*
 * Cuts the stream of frames into periods and writes a record per source for each. A one-second
 * timer drives it: tick() closes the periods that have ended, then record() moves the waiting
 * samples into the open recordings. closePeriod() writes the last rows, closes each recording with
 * the growth of its counters, moves the period's start on and opens the next recordings.
 * Boundaries are reckoned on the steady clock, and the wall clock only dates the records.
 */
#include "recordrotation.h"

#include "monitormetrics.h"
#include "ndi/testrecorder.h"

#include <QTimer>

namespace {

constexpr int TickMs = 1000;

qint64 nowMs() {
  return monitorNowNs() / 1000000;
}

// A counter's growth over a period; unknown when the runtime never reported it.
qint64 growth(qint64 atStart, qint64 atEnd) {
  // A start value below 0 counts as 0: from -1 to 40 the growth is 40, from 100 to 130 it is 30.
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
  // The baseline for the first record: what the source counted before this moment is not part of
  // it.
  source->atStart = stats->snapshot(monitorNowNs());
  RecordBuffer* buffer = source->buffer.get();
  std::lock_guard<std::mutex> lock(mutex);
  sources.push_back(std::move(source));
  return buffer;
}

// Copies the pointers so that the slow file work runs without the lock and addSource() need not
// wait for it. They stay valid because sources are not removed while this object lives.
std::vector<RecordRotation::Source*> RecordRotation::list() {
  std::vector<Source*> all;
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& source : sources)
    all.push_back(source.get());
  return all;
}

void RecordRotation::start() {
  periodStartMs = nowMs();
  periodStartWall = QDateTime::currentDateTime();
  timer = new QTimer(this);
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, &RecordRotation::tick);
  timer->start(TickMs);
}

void RecordRotation::tick() {
  // The periods keep their length whenever the timer fires: a late tick (a
  // busy machine) delays the writing, not the boundary.
  while (!finished && nowMs() >= periodStartMs + periodMs)
    closePeriod(periodStartMs + periodMs, TestEnd::Timer);
  // Runs after the loop, so the samples go to the period now in progress.
  for (Source* source : list())
    record(*source, periodStartMs + periodMs);
}

void RecordRotation::finish(qint64 endMs) {
  if (finished)
    return;
  if (timer)
    timer->stop();
  // Full periods that ended before endMs, but were not yet closed by a tick, still get records of
  // their own.
  while (endMs >= periodStartMs + periodMs)
    closePeriod(periodStartMs + periodMs, TestEnd::Timer);
  // endMs may lie before a boundary that a tick has already passed; the last period then has
  // length 0, not a negative one.
  closePeriod(qMax(endMs, periodStartMs), TestEnd::Interrupted);
  finished = true;
}

void RecordRotation::openRecording(Source& source) {
  source.recorder = std::make_unique<TestRecorder>();
  // On failure the recorder is kept with opened false, so record() does not try again, and report
  // again, each second; the next attempt comes with the next period.
  source.opened = source.recorder->open(periodStartWall, folder);
  if (!source.opened)
    emit message(source.buffer->name() + ": no record for this period: " + source.recorder->error());
}

void RecordRotation::record(Source& source, qint64 endMs) {
  // True in the first period and for a source added during one, as start() opens no recordings.
  if (!source.recorder)
    openRecording(source);
  QVector<MonitorSample> taken;
  // Samples held back earlier go before the newly taken ones, which keeps the rows in order of
  // arrival.
  taken.swap(source.later);
  taken += source.buffer->take();
  QVector<RecordSample> rows;
  rows.reserve(taken.size());
  for (const MonitorSample& s : qAsConst(taken)) {
    // With a period from 0 to 60000, a sample at 60200 waits in later and is written to the next
    // period with time 200.
    if (s.atMs >= endMs) {
      source.later.append(s);
      continue;
    }
    const int time = static_cast<int>(qMax<qint64>(0, s.atMs - periodStartMs));
    rows.append({source.buffer->name(), s.width, s.height, s.defaultFps, time, 1, s.fps, s.ping});
  }
  // Without an open file the rows are dropped, but they have left the buffer, so it does not grow
  // through a period that cannot be recorded.
  if (source.opened && !rows.isEmpty())
    source.recorder->add(rows, {});
}

void RecordRotation::closePeriod(qint64 endMs, TestEnd end) {
  TestFacts test = machine;
  test.mode = "monitor";
  test.start = periodStartWall;
  test.plannedLengthMs = periodMs;
  test.actualLengthMs = endMs - periodStartMs;
  test.end = end;
  const std::vector<Source*> all = list();
  for (Source* source : all) {
    // The last rows must be in before the recording closes, since closing gives the recorder away.
    record(*source, endMs);
    closeRecording(*source, test);
  }
  // Moved on by the period's length rather than read anew, so a late tick does not shift the
  // dates. It must precede openRecording(), which passes this time to the recorder.
  periodStartWall = periodStartWall.addMSecs(endMs - periodStartMs);
  periodStartMs = endMs;
  if (end == TestEnd::Timer)
    for (Source* source : all)
      openRecording(*source);
}

void RecordRotation::closeRecording(Source& source, const TestFacts& test) {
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
  facts.counted.kept = false; // the receivers keep no test account (ReceiverRun)
  // The same snapshot ends this period and starts the next, so no count is lost or taken twice. It
  // is stored before the early return, which keeps an unrecorded period's growth out of the next
  // record.
  source.atStart = atEnd;

  // Moved out so that the source has no recorder while this one finishes; it is destroyed when the
  // function returns.
  std::unique_ptr<TestRecorder> recorder = std::move(source.recorder);
  const bool opened = source.opened;
  source.opened = false;
  if (!opened)
    return; // told when it failed to open
  // The recorder tells its outcome by a signal, before finish() returns.
  connect(recorder.get(), &TestRecorder::finished, this, [this, &source](const TestOutcome& outcome) {
    if (outcome.written())
      emit message(source.buffer->name() + ": record " + outcome.recordPath);
    else
      emit message(source.buffer->name() + ": " + outcome.error +
                   (outcome.rowsPath.isEmpty() ? QString() : " Its rows are in " + outcome.rowsPath + "."));
  });
  recorder->finish(test, {facts});
}
