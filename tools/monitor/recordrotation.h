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
class TestRecorder;

// Each monitored source's frames as test records, one per source and period,
// through the receive test's own recorder: every second the frames that came
// go to the period's recording file (tavo_<start>.recording.csv) and into its
// summary; at the end of the period (and when the monitor stops) the
// recording becomes the record and the summary is written beside it, so
// that tavo-report reads a night of monitoring like a test. A frame belongs
// to the period its arrival falls in, however late it is taken.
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
  // Closes the period in progress at endMs (steady clock), as ended by a
  // signal, and writes its records; frames after it are left out. No period
  // starts after it.
  void finish(qint64 endMs);

signals:
  // A line for the log: a record written, or why not.
  void message(const QString& line);

private:
  struct Source {
    std::unique_ptr<RecordBuffer> buffer;
    std::unique_ptr<TestRecorder> recorder; // the period's; opened in this thread
    bool opened = false;                    // the recorder's file is open
    QVector<MonitorSample> later;           // taken, but past the period in progress
    SourceSnapshot atStart;                 // the counters when the period started
  };

  void tick();
  std::vector<Source*> list();
  void openRecording(Source& source);
  // The frames taken so far that arrived before endMs, to the recording.
  void record(Source& source, qint64 endMs);
  void closePeriod(qint64 endMs, TestEnd end);
  void closeRecording(Source& source, const TestFacts& test);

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
