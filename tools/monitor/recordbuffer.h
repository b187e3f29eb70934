#pragma once

#include <QString>
#include <QVector>
#include <mutex>

class SourceStats;

// One frame of a monitored source as its record keeps it.
struct MonitorSample {
  qint64 atMs = 0; // when it arrived, in ms of the steady clock
  int width = 0;
  int height = 0;
  double defaultFps = 0; // the integer nominal rate of the record's Default FPS
  double fps = 0;        // the receiver's windowed rate
  int ping = 0;          // ms since the receiver's previous frame
};

// The frames of one source on their way from its receiver to its record:
// the receiver appends, the recorder takes them all at once. Both hold the
// lock only to append one sample or to swap the list.
class RecordBuffer {
public:
  RecordBuffer(const QString& sourceName, const SourceStats* stats);

  const QString& name() const { return sourceName; }
  const SourceStats& stats() const { return *sourceStats; }

  void append(const MonitorSample& sample);
  QVector<MonitorSample> take();

private:
  const QString sourceName;
  const SourceStats* const sourceStats;
  std::mutex mutex;
  QVector<MonitorSample> samples;
};
