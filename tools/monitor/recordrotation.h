#pragma once

#include "ndi/recordsummary.h"
#include "recordbuffer.h"
#include "sourcestats.h"

#include <QDateTime>
#include <QObject>
#include <QVector>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;

// Each monitored source's frames as test records, one per source and period:
// every period (and at the end) each source's record is written through the
// one record writer and its summary beside it, so that tavo-report reads a
// night of monitoring like a test. A frame belongs to the period its arrival
// time falls in, whenever the period's record is written.
//
// Lives in a thread of its own; start() and finish() run there. addSource()
// may be called from any thread.
class RecordRotation : public QObject {
  Q_OBJECT

public:
  // machine: what every summary says of the machine and runtime (host,
  // kernel, cpu, runtime).
  RecordRotation(const QString& folder, qint64 periodMs, const TestFacts& machine);
  ~RecordRotation() override;

  // A source to keep records of, from the current period on. The buffer lives
  // as long as this object.
  RecordBuffer* addSource(const QString& name, const SourceStats* stats);

public slots:
  // The first period starts now.
  void start();
  // Closes the period in progress at endMs (steady clock) and writes its
  // records; frames after it are left out. No period starts after it.
  void finish(qint64 endMs);

signals:
  // A line for the log: a record written, or why not.
  void message(const QString& line);

private:
  struct Source {
    std::unique_ptr<RecordBuffer> buffer;
    QVector<MonitorSample> samples; // of the period in progress, taken from the buffer
    SourceSnapshot atStart;         // the counters when the period started
  };

  void scheduleNext();
  void rotateDue();
  void closePeriod(qint64 endMs);
  void writeRecordOf(Source& source, qint64 endMs, const TestFacts& test);

  const QString folder;
  const qint64 periodMs;
  const TestFacts machine;
  QTimer* timer = nullptr;
  bool finished = false;
  qint64 periodStartMs = 0;
  QDateTime periodStartWall;
  std::mutex mutex; // the list only
  std::vector<std::unique_ptr<Source>> sources;
};
