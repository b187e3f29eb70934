#pragma once

#include "ndi/framesink.h"
#include "ndi/receivercounters.h"
#include "tavo_ndi.h"

#include <QList>
#include <QObject>
#include <memory>

class QThread;
class StreamReceiver;

// The receivers one test opens on one source, each in a QThread of its own.
// Relays their samples with the source's index, gives the first receiver the
// frame sink, deletes each receiver and thread when the thread has ended,
// and emits sourceReceiverFinished once the last one has ended. All of its
// members are used in the thread it lives in; the creator deletes it (with
// deleteLater) after sourceReceiverFinished.
class ReceiverController : public QObject {
  Q_OBJECT

public:
  ReceiverController();
  ~ReceiverController() override;

  // The first receiver offers every frame to sink, with this source's index
  // (the preview's feed); call before createReceivers.
  void setFrameSink(std::shared_ptr<FrameSink> sink) { frameSink = std::move(sink); }
  bool createReceivers(const NDIlib_source_t& source, int sourceIndex, int receiverCount, int graphBase);
  // Clears every receiver's running flag, telling it the moment of the stop
  // (the frames it captured after it are not counted); does not wait.
  bool stopReceivers();

  void onFrameReceived(double fps, int time, int format, double defaultFPS, int width, int height,
                       int dataRate, int ping, int graphNum);

  int getSourceIndex() const { return sourceIndex; }
  // The receivers whose threads have not ended and been cleaned up yet.
  int liveReceivers() const { return receivers.size(); }

signals:
  void sourceReceiverFinished(int index);
  void sourceFrameReceived(double fps, int time, int format, double defaultFPS, int width, int height,
                           int dataRate, int ping, int sourceIndex, int indexNum);
  // A receiver's runtime counters (see StreamReceiver::countersUpdated); the
  // last one of each receiver comes before sourceReceiverFinished.
  void sourceCountersUpdated(ReceiverCounters counters, int sourceIndex, int indexNum);

private:
  void onThreadFinished(QThread* thread, int receiverIndex);

  NDIlib_source_t source;
  int sourceIndex = 0;
  int receiverCount = 0;
  std::shared_ptr<FrameSink> frameSink;
  QList<StreamReceiver*> receivers;
};
