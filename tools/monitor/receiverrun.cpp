#include "receiverrun.h"

#include "monitormetrics.h"
#include "ndi/streamreceiver.h"
#include "recordbuffer.h"

ReceiverRun::ReceiverRun(const QString& name, const QByteArray& url_, SourceStats* stats_,
                         RecordBuffer* record_)
    : nameUtf8(name.toUtf8())
    , url(url_)
    , stats(stats_)
    , record(record_) {
  receiver = new StreamReceiver;
  // The receiver keeps the pointers; both arrays live as long as this run.
  receiver->source.p_ndi_name = nameUtf8.constData();
  receiver->source.p_url_address = url.isEmpty() ? nullptr : url.constData();
  receiver->countFrames = false; // a test's account would grow for as long as the monitor runs
  receiver->running = true;      // before the thread starts, so an early stop is not lost
  receiver->moveToThread(&thread);
  connect(&thread, &QThread::started, receiver, &StreamReceiver::start);
  connect(receiver, &StreamReceiver::finished, &thread, &QThread::quit);
  connect(&thread, &QThread::finished, this, [this] {
    stats->setUp(false);
    emit ended();
  });
  connect(
      receiver, &StreamReceiver::frameReceived, receiver,
      [this](double fps, int time, int format, double defaultFPS, int width, int height, int, int ping, int) {
        onFrame(fps, time, format, defaultFPS, width, height, ping);
      },
      Qt::DirectConnection);
  connect(
      receiver, &StreamReceiver::countersUpdated, receiver,
      [this](const ReceiverCounters& counters, int) { onCounters(counters); }, Qt::DirectConnection);
}

ReceiverRun::~ReceiverRun() {
  stop();
  thread.quit();
  thread.wait();
  delete receiver;
}

void ReceiverRun::start() {
  thread.start(QThread::InheritPriority);
}

void ReceiverRun::stop() {
  receiver->running = false;
}

void ReceiverRun::onFrame(double fps, int time, int format, double defaultFPS, int width, int height,
                          int ping) {
  if (width == 0 && height == 0)
    return;
  const qint64 now = monitorNowNs();
  if (firstFrame)
    loopStartMs = now / 1000000 - time; // within a ms of the receiver's own start
  stats->onFrame(now, fps, format, rateN, rateD, width, height, firstFrame);
  if (record)
    record->append({loopStartMs + time, width, height, defaultFPS, fps, ping});
  if (firstFrame) {
    firstFrame = false;
    emit receiving();
  }
}

void ReceiverRun::onCounters(const ReceiverCounters& counters) {
  if (counters.rateN > 0 && counters.rateD > 0) {
    rateN = counters.rateN;
    rateD = counters.rateD;
  }
  stats->onCounters(counters, added);
  reason = counters.endReason; // set in the last counters, before the thread ends
}
