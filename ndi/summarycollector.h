#pragma once

#include "receivercounters.h"
#include "recordsummary.h"

#include <QHash>
#include <QPair>

// Gathers, while a test runs, what its summary needs beyond the record: the
// receivers' runtime counters, when the test started and when it was
// stopped. Used in the front end's own thread.
class SummaryCollector {
public:
  // A new test: forgets the previous one.
  void start(const QString& mode, qint64 lengthMs, const QString& runtime, const QString& cpu);
  void onCounters(const ReceiverCounters& counters, const QString& sourceName, int indexNum);
  // The test is stopped now (the timer, STOP, a signal); later stops count not.
  void markStopped();

  TestFacts test() const { return testFacts; }
  // One entry per receiver that reported; the end of each is the stop or,
  // for one that ended earlier by itself (its source went away), its own end.
  QVector<ReceiverFacts> receivers() const;

private:
  struct Entry {
    QString sourceName;
    int indexNum = 0;
    ReceiverCounters counters;
  };
  TestFacts testFacts;
  qint64 stoppedAtMs = -1; // monotonic
  QVector<Entry> entries;
};
