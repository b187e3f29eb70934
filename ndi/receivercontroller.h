#pragma once

#include "ndi/receivercounters.h"
#include "tavo_ndi.h"

#include <QList>
#include <QObject>
#include <cstdint>

class QThread;
class StreamReceiver;

// The receivers one test opens on one source, each in a QThread of its own.
// Relays their samples with the source's index, relays the first receiver's
// frame copies, deletes each receiver and thread when the thread has ended,
// and emits sourceReceiverFinished once the last one has ended. All of its
// members are used in the thread it lives in; the creator deletes it (with
// deleteLater) after sourceReceiverFinished.
class ReceiverController : public QObject {
  Q_OBJECT

public:
  ReceiverController();
  ~ReceiverController() override;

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
  // type: the FourCC (UYVY or BGRA); pData: new[]-allocated, height rows of
  // width x bytesPerPixel(type) bytes without padding; the final consumer
  // releases it with delete[].
  // Connect it before createReceivers: the first receiver copies frames only
  // when something is connected then. Should nothing be connected later, the
  // controller releases the copy itself.
  void frameData(int sourceIndex, int type, int width, int height, uint8_t* pData);
  void sourceReceiverFinished(int index);
  void sourceFrameReceived(double fps, int time, int format, double defaultFPS, int width, int height,
                           int dataRate, int ping, int sourceIndex, int indexNum);
  // A receiver's runtime counters (see StreamReceiver::countersUpdated); the
  // last one of each receiver comes before sourceReceiverFinished.
  void sourceCountersUpdated(ReceiverCounters counters, int sourceIndex, int indexNum);

private:
  void onThreadFinished(QThread* thread, int receiverIndex);
  void relayFrame(int type, int width, int height, uint8_t* pData);

  NDIlib_source_t source;
  int sourceIndex = 0;
  int receiverCount = 0;
  QList<StreamReceiver*> receivers;
};
