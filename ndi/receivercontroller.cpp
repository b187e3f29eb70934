/*
 * Runs each receiver in a thread of its own and brings its signals back to the controller's
 * thread. A receiver's finished signal quits its thread, and the thread's end leads to
 * onThreadFinished, which deletes both and reports the source once the list is empty. Stopping
 * marks the receivers and returns at once; the cleanup follows through the event loop, so that
 * loop has to keep running.
 */
#include "receivercontroller.h"

#include "ndimetatypes.h"
#include "streamreceiver.h"

#include <QElapsedTimer>
#include <QThread>

ReceiverController::ReceiverController() {
  registerNdiMetaTypes();
}

ReceiverController::~ReceiverController() = default;

bool ReceiverController::createReceivers(const NDIlib_source_t& source_, int sourceIndex_, int receiverCount_,
                                         int graphBase) {
  sourceIndex = sourceIndex_;
  source = source_;
  receiverCount = receiverCount_;
  if (receiverCount < 1)
    return true;
  for (int i = 0; i < receiverCount; ++i) {
    auto* thread = new QThread;
    auto* receiver = new StreamReceiver;
    connect(thread, SIGNAL(started()), receiver, SLOT(start()));
    connect(receiver, &StreamReceiver::finished, thread, &QThread::quit);
    // With the controller as context this runs in the controller's thread, queued behind the
    // signals the receiver sent before its thread ended.
    connect(thread, &QThread::finished, this, [this, thread, i] { onThreadFinished(thread, i); });
    receiver->moveToThread(thread);
    connect(receiver, &StreamReceiver::frameReceived, this, &ReceiverController::onFrameReceived);
    connect(receiver, &StreamReceiver::countersUpdated, this,
            [this](ReceiverCounters counters, int graphNum) {
              emit sourceCountersUpdated(counters, sourceIndex, graphNum);
            });
    // The fields are plain writes from this thread, so they have to be complete before
    // thread->start().
    receiver->source = source;
    receiver->receiverIndex = i;
    receiver->graphNum = graphBase + i;
    receiver->running = true; // before the thread starts, so an early stop is not lost
    if (i == 0) {
      receiver->frameSink = frameSink;
      receiver->sourceIndex = sourceIndex;
    }
    thread->start(QThread::InheritPriority);
    receivers.append(receiver);
  }
  return true;
}

bool ReceiverController::stopReceivers() {
  QElapsedTimer clock;
  clock.start();
  const qint64 now = clock.msecsSinceReference();
  for (StreamReceiver* receiver : qAsConst(receivers)) {
    // The first stop is the test's end.
    qint64 none = -1;
    // The exchange succeeds only while stopAtMs is still -1, so a second stop does not move the
    // end. It comes before running is cleared, so that the moment is there when the loop sees the
    // flag.
    receiver->stopAtMs.compare_exchange_strong(none, now);
    receiver->running = false;
  }
  return true;
}

void ReceiverController::onFrameReceived(double fps, int time, int format, double defaultFPS, int width,
                                         int height, int dataRate, int ping, int graphNum) {
  emit sourceFrameReceived(fps, time, format, defaultFPS, width, height, dataRate, ping, sourceIndex,
                           graphNum);
}

void ReceiverController::onThreadFinished(QThread* thread, int receiverIndex) {
  // QThread emits finished shortly before the thread is really over, and deleting a running
  // QThread aborts the program.
  thread->wait();
  delete thread;
  for (int k = receivers.size() - 1; k >= 0; --k) {
    // Looked up by receiverIndex, because positions shift as receivers end in whatever order they
    // do.
    if (receivers.at(k)->receiverIndex == receiverIndex) {
      delete receivers.takeAt(k);
      break;
    }
  }
  if (receivers.isEmpty())
    emit sourceReceiverFinished(sourceIndex);
}
