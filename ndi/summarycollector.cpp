#include "summarycollector.h"

#include <QElapsedTimer>
#include <QSysInfo>

namespace {

qint64 monotonicNowMs() {
  QElapsedTimer clock;
  clock.start();
  return clock.msecsSinceReference();
}

} // namespace

void SummaryCollector::start(const QString& mode, qint64 lengthMs, const QString& runtime,
                             const QString& cpu) {
  testFacts = TestFacts{};
  testFacts.start = QDateTime::currentDateTime();
  testFacts.lengthMs = lengthMs;
  testFacts.mode = mode;
  testFacts.runtime = runtime;
  testFacts.host = QSysInfo::machineHostName();
  testFacts.kernel = QSysInfo::kernelType() + " " + QSysInfo::kernelVersion();
  testFacts.cpu = cpu;
  stoppedAtMs = -1;
  entries.clear();
}

void SummaryCollector::onCounters(const ReceiverCounters& counters, const QString& sourceName, int indexNum) {
  for (Entry& entry : entries) {
    if (entry.indexNum == indexNum && entry.sourceName == sourceName) {
      entry.counters = counters;
      return;
    }
  }
  entries.append({sourceName, indexNum, counters});
}

void SummaryCollector::markStopped() {
  if (stoppedAtMs < 0)
    stoppedAtMs = monotonicNowMs();
}

QVector<ReceiverFacts> SummaryCollector::receivers() const {
  QVector<ReceiverFacts> list;
  for (const Entry& entry : entries) {
    const ReceiverCounters& c = entry.counters;
    ReceiverFacts f;
    f.sourceName = entry.sourceName;
    f.receiverIndex = entry.indexNum + 1;
    f.rateN = c.rateN;
    f.rateD = c.rateD;
    f.framesReceived = c.videoFrames;
    f.lostBefore = c.lostBefore;
    f.droppedInside = c.droppedInside;
    f.codec = videoCodecName(c.codec);
    f.endReason = c.endReason;
    f.counted = c.counted;
    // A receiver notices a stop only after the capture in progress; the test
    // itself ended at the stop.
    qint64 end = c.loopEndMs;
    if (stoppedAtMs >= 0) {
      const qint64 stop = stoppedAtMs - c.loopStartMs;
      end = end < 0 ? stop : qMin(end, stop);
    }
    f.endTimeMs = end < 0 ? Unknown : end;
    list.append(f);
  }
  return list;
}
