/*
 * Keeps one entry per receiver, matched by source name and series number, and turns the latest
 * counters of each into facts for the summary. start() resets everything, onCounters() overwrites
 * an entry's counters, and the first end() fixes where the judged span ends and when the receivers
 * were told to stop. Both receiver queries go through facts(), so the two times set by end()
 * decide what they report.
 */
#include "summarycollector.h"

#include <QSysInfo>
#include <limits>

namespace {

// A stream that ended when the runtime does not say why.
const char* const StreamEnded = "its stream ended";

// Later than any loop end, so until a stop is told, every loop that ended by itself counts as a
// stream that went away.
constexpr qint64 Never = std::numeric_limits<qint64>::max();

} // namespace

void SummaryCollector::start(const QString& mode, qint64 plannedLengthMs, const QString& runtime,
                             const QString& cpu, qint64 startAtMs,
                             const QVector<QPair<QString, int>>& receivers) {
  testFacts = TestFacts{};
  testFacts.start = QDateTime::currentDateTime();
  testFacts.plannedLengthMs = plannedLengthMs;
  testFacts.mode = mode;
  testFacts.runtime = runtime;
  testFacts.host = QSysInfo::machineHostName();
  testFacts.kernel = QSysInfo::kernelType() + " " + QSysInfo::kernelVersion();
  testFacts.cpu = cpu;
  startMs = startAtMs;
  endReason = TestEnd::Unknown;
  // Until end() is called the span runs to the planned end, which also caps receiversAt().
  judgedEnd = startMs + plannedLengthMs;
  stopTold = Never;
  entries.clear();
  for (const auto& receiver : receivers)
    entries.append({receiver.first, receiver.second, false, {}});
}

void SummaryCollector::onCounters(const ReceiverCounters& counters, const QString& sourceName, int indexNum) {
  for (Entry& entry : entries) {
    if (entry.indexNum == indexNum && entry.sourceName == sourceName) {
      entry.counters = counters;
      entry.reported = true;
      return;
    }
  }
  // A receiver that start() did not name is added at its first report.
  entries.append({sourceName, indexNum, true, counters});
}

void SummaryCollector::end(TestEnd reason, qint64 nowMs) {
  // Unknown marks a test still running, so it is not taken as a reason.
  if (ended() || reason == TestEnd::Unknown)
    return;
  endReason = reason;
  testFacts.end = reason;
  const qint64 plannedEnd = startMs + testFacts.plannedLengthMs;
  switch (reason) {
  case TestEnd::Timer:
    judgedEnd = plannedEnd;
    stopTold = nowMs;
    testFacts.actualLengthMs = testFacts.plannedLengthMs;
    break;
  case TestEnd::SourcesGone:
    // stopTold stays Never here, so loops that ended by themselves still get a stream end in
    // facts().
    judgedEnd = plannedEnd;
    testFacts.actualLengthMs = nowMs - startMs;
    break;
  default: // a user's stop: judged over the time it ran
    // Started at 1000 and planned for 60000, a stop at 21000 is judged to 21000 with a length of
    // 20000; one at 62000 is cut to 61000 and 60000.
    judgedEnd = qMin(nowMs, plannedEnd);
    stopTold = nowMs;
    testFacts.actualLengthMs = judgedEnd - startMs;
    break;
  }
}

qint64 SummaryCollector::judgedEndMs() const {
  return judgedEnd;
}

const SummaryCollector::Entry* SummaryCollector::find(const QString& sourceName, int indexNum) const {
  for (const Entry& entry : entries)
    if (entry.indexNum == indexNum && entry.sourceName == sourceName)
      return &entry;
  return nullptr;
}

qint64 SummaryCollector::loopStartMs(const QString& sourceName, int indexNum) const {
  const Entry* entry = find(sourceName, indexNum);
  return entry && entry->reported ? entry->counters.loopStartMs : Unknown;
}

QVector<ReceiverFacts> SummaryCollector::receivers() const {
  return facts(judgedEnd, stopTold);
}

QVector<ReceiverFacts> SummaryCollector::receiversAt(qint64 nowMs) const {
  return facts(qMin(nowMs, judgedEnd), stopTold);
}

QVector<ReceiverFacts> SummaryCollector::facts(qint64 spanEnd, qint64 stopToldMs) const {
  QVector<ReceiverFacts> list;
  list.reserve(entries.size());
  for (const Entry& entry : entries) {
    const ReceiverCounters& c = entry.counters;
    ReceiverFacts f;
    f.sourceName = entry.sourceName;
    f.receiverIndex = entry.indexNum + 1;
    f.tolerance = testFacts.tolerance;
    if (entry.reported) {
      f.rateN = c.rateN;
      f.rateD = c.rateD;
      f.framesReceived = c.videoFrames;
      f.lostBefore = c.lostBefore;
      f.droppedInside = c.droppedInside;
      f.codec = videoCodecName(c.codec);
      f.counted = c.counted;
      // The receiver's own count ends at the stop, the runtime's when the
      // receiver saw it: the sharper edge wins.
      if (c.counted.counting == FrameCounting::SenderNumbers) {
        f.lostBefore = c.counted.lost();
        f.droppedInside = c.counted.droppedInside();
      }
      // Measured from this receiver's own loop start: a span end of 61000 and a loop start of 1500
      // give 59500. A loop that began after the span's end gets 0.
      f.endTimeMs = qMax<qint64>(0, spanEnd - c.loopStartMs);
      // A loop that ended by itself before the receivers were told to stop:
      // the stream went away, for the reason the runtime gave.
      if (c.endedByItself && c.loopEndMs >= 0 && c.loopStartMs + c.loopEndMs <= stopToldMs) {
        // loopEndMs counts from the loop start, so the test above adds loopStartMs to compare it
        // with stopToldMs; a negative value means no end was recorded.
        f.streamEndMs = c.loopEndMs;
        f.endReason = c.endReason.isEmpty() ? StreamEnded : c.endReason;
      }
    }
    list.append(f);
  }
  return list;
}
