#pragma once

#include "ndi/receivercounters.h"
#include "sourcestats.h"

#include <QByteArray>
#include <QObject>
#include <QThread>

class RecordBuffer;
class StreamReceiver;

// One receiver on a monitored source, from connecting until its connection
// ends (the source went away) or it is stopped: the engine's StreamReceiver
// in a thread of its own, whose frames and counters go straight to the
// source's figures and record in that thread, without a queued event per
// frame. Lives in the monitor's thread; ended() comes once the receiver's
// thread has finished.
class ReceiverRun : public QObject {
  Q_OBJECT

public:
  // record may be null (no records kept).
  ReceiverRun(const QString& name, const QByteArray& url, SourceStats* stats, RecordBuffer* record);
  ~ReceiverRun() override;

  void start();
  // Asks the receiver to end; it does after the capture in progress.
  void stop();
  // Why the receiver ended by itself, as the runtime tells; empty while it
  // runs, after a stop, or when the runtime does not say. Read after ended().
  QString endReason() const { return reason; }

signals:
  // The first frame arrived: the source is being received.
  void receiving();
  void ended();

private:
  // In the receiver's thread.
  void onFrame(double fps, int time, int format, double defaultFPS, int width, int height, int ping);
  void onCounters(const ReceiverCounters& counters);

  const QByteArray nameUtf8;
  const QByteArray url;
  SourceStats* const stats;
  RecordBuffer* const record;
  QThread thread;
  StreamReceiver* receiver = nullptr;

  // The receiver thread's own.
  bool firstFrame = true;
  qint64 loopStartMs = 0; // the receiver's time 0 on the steady clock
  int rateN = 0;          // the exact rate, from the counters
  int rateD = 0;
  RunCounts added;
  QString reason;
};
