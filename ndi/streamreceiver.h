#pragma once

#include "ndi/framesink.h"
#include "ndi/receivercounters.h"
#include "tavo_ndi.h"

#include <QList>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>

// One NDI receiver on one source, run in a QThread of its own.
//
// Measurement mode (the default) captures until `running` is cleared and emits
// one frameReceived sample per video frame, and shows every frame to its
// frameSink, when it has one (the first receiver of a source with a preview).
// Probe mode (mode 1) waits for the first video frame, emits streamInfo once
// (the exact nominal rate N / D, the format, the size and the wire codec, a
// tavo_ndi_video_codec_e) and ends; cleared `running` ends it too, without an
// answer.
//
// The creator sets source, receiverIndex, graphNum, mode, running and the
// frame sink before starting the thread, moves the object to the thread,
// connects started() to start() and finished() to the thread's quit().
class StreamReceiver : public QObject {
  Q_OBJECT

public:
  static constexpr int ProbeMode = 1;
  static constexpr int MeasurementMode = 2;

  StreamReceiver();
  ~StreamReceiver() override;

  NDIlib_source_t source; // name and URL pointers, owned by the finder
  std::atomic<bool> running{false};
  // When the test was stopped, on the monotonic clock
  // (QElapsedTimer::msecsSinceReference); set before running is cleared. The
  // receiver counts the frames it captured until then.
  std::atomic<qint64> stopAtMs{-1};
  int receiverIndex = 0;
  int graphNum = 0;
  int mode = MeasurementMode;
  // The account of a test (counters.counted: the frame ledger and a link
  // sample every second, which grow with the test). A monitor that receives
  // for days keeps none.
  bool countFrames = true;
  std::shared_ptr<FrameSink> frameSink; // offered every frame in the receiving thread
  int sourceIndex = -1;                 // what frameSink is told the frames are of

signals:
  void finished();
  void percentUpdated(int, int);
  void frameReceived(double fps, int time, int format, double defaultFPS, int width, int height, int dataRate,
                     int ping, int graphNum);
  void streamInfo(double fps, int format, int width, int height, int codec);
  // The runtime's counters and the receiver's own count: once when measuring
  // starts (loopStartMs set, no counts yet), about once a second while
  // measuring and once at the end (loopEndMs set), before finished().
  void countersUpdated(ReceiverCounters counters, int graphNum);

public slots:
  void start();
  void getInfo();

private:
  void measure();
  NDIlib_recv_instance_t createReceiver() const;

  NDIlib_recv_instance_t recvInstance = nullptr;
  QList<int> frameTimes;
};
