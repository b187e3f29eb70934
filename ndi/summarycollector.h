#pragma once

#include "receivercounters.h"
#include "recordsummary.h"

#include <QPair>
#include <QVector>

// Gathers, while a test runs, what its summary needs beyond the record: the
// receivers' runtime counters and clocks, when the test started, how and when
// it ended. All times here are ms on the monotonic clock the receivers'
// loops also use (QElapsedTimer::msecsSinceReference). Pure bookkeeping: the
// test's owner feeds it and asks.
class SummaryCollector {
public:
  // A new test with these receivers (source name, series number each):
  // forgets the previous one.
  void start(const QString& mode, qint64 plannedLengthMs, const QString& runtime, const QString& cpu,
             qint64 startMs, const QVector<QPair<QString, int>>& receivers);
  void onCounters(const ReceiverCounters& counters, const QString& sourceName, int indexNum);
  // The test ends now for this reason; only the first end counts. A timer end
  // is taken at the planned moment, a user's stop at the moment itself; a test
  // every receiver left on its own is judged up to its planned end.
  void end(TestEnd reason, qint64 nowMs);
  bool ended() const { return endReason != TestEnd::Unknown; }

  // Where the span judged ends: the planned end, or a user's stop before it.
  qint64 judgedEndMs() const;
  // When the receiver's loop started, or Unknown before it reported.
  qint64 loopStartMs(const QString& sourceName, int indexNum) const;

  TestFacts test() const { return testFacts; }
  // Every receiver, its span judged ending at the test's end.
  QVector<ReceiverFacts> receivers() const;
  // The same while the test runs: the span judged ends at nowMs.
  QVector<ReceiverFacts> receiversAt(qint64 nowMs) const;

private:
  struct Entry {
    QString sourceName;
    int indexNum = 0;
    bool reported = false;
    ReceiverCounters counters;
  };
  QVector<ReceiverFacts> facts(qint64 judgedEnd, qint64 stopToldMs) const;
  const Entry* find(const QString& sourceName, int indexNum) const;

  TestFacts testFacts;
  qint64 startMs = 0;
  TestEnd endReason = TestEnd::Unknown;
  qint64 judgedEnd = 0;
  qint64 stopTold = 0; // when the receivers were told to stop (a loop ending before ended on its own)
  QVector<Entry> entries;
};
