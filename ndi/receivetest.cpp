/*
 * Drives one test from opening the record to its outcome. Samples and counters arrive from the
 * controllers in this object's thread; samples are batched and handed to the recorder's thread by
 * queued calls, which also bring standings and the outcome back. The timer, a front end's stop or
 * the last receiver's end leads to endMeasuring(), which fixes the end before it stops the
 * receivers. finishRecord() then runs once, after the last controller has ended or when endLimit
 * fires. The flags running, finishing and done go from false to true and never back, so an object
 * serves one test.
 */
#include "receivetest.h"

#include "receivercontroller.h"
#include "recordfile.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>

namespace {

// Rows go to the recorder a few times a second, the standings with every
// fifth batch.
constexpr int BatchIntervalMs = 100;
constexpr int StandingsEvery = 5;
// Receivers end within a capture timeout (1 s) of a stop; the record does not
// wait for one that hangs beyond this.
constexpr int ReceiversEndLimitMs = 5000;
// A summary's share per receiver: its figures, and a link sample a second.
constexpr double SummaryBytesPerReceiver = 4096;
constexpr double SummaryBytesPerSecond = 200;

// "12 KiB", "3.4 MiB", "1.2 GiB".
QString sizeText(qint64 bytes) {
  // Rounds KiB up, so 1 byte shows as 1 KiB and 1025 bytes as 2 KiB.
  if (bytes < 1024 * 1024)
    return QString("%1 KiB").arg((bytes + 1023) / 1024);
  if (bytes < qint64(1024) * 1024 * 1024)
    return QString("%1 MiB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
  return QString("%1 GiB").arg(bytes / (1024.0 * 1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

ReceiveTest::ReceiveTest(QObject* parent)
    : QObject(parent) {
  registerRecorderMetaTypes();
  testTimer.setSingleShot(true);
  // A coarse timer may fire up to 5 % early: three seconds of a minute.
  testTimer.setTimerType(Qt::PreciseTimer);
  connect(&testTimer, &QTimer::timeout, this, [this] { endMeasuring(TestEnd::Timer); });
  connect(&batchTimer, &QTimer::timeout, this, [this] { sendRows(++batches % StandingsEvery == 0); });
  endLimit.setSingleShot(true);
  connect(&endLimit, &QTimer::timeout, this, &ReceiveTest::finishRecord);
}

ReceiveTest::~ReceiveTest() {
  // Receivers leave their capture loop within about a second of being told.
  QList<QPointer<ReceiverController>> live;
  for (ReceiverController* controller : qAsConst(controllers))
    live.append(controller);
  // Emptied first, so that onControllerFinished finds nothing to remove and returns: no record is
  // finished and no deleteLater is posted while the loop below runs.
  controllers.clear();
  int left = live.size();
  QEventLoop loop;
  for (ReceiverController* controller : qAsConst(live)) {
    // Controllers emit this from queued events in this thread, so none can count down before
    // loop.exec() is entered.
    connect(controller, &ReceiverController::sourceReceiverFinished, &loop, [&] {
      if (--left == 0)
        loop.quit();
    });
    controller->stopReceivers();
  }
  if (left > 0)
    loop.exec();
  for (const QPointer<ReceiverController>& controller : qAsConst(live))
    delete controller.data();
  // The recorder lives in this thread, so it is deleted only after the thread has ended. If
  // start() never succeeded, the thread is not running and recorder is null, and these calls do
  // nothing.
  recorderThread.quit();
  recorderThread.wait();
  delete recorder;
}

qint64 ReceiveTest::expectedRecordBytes(const Plan& plan) {
  const double seconds = plan.lengthMs / 1000.0;
  double bytes = recordHeader().size() + 1;
  for (const Source& source : plan.sources) {
    // A long row: the largest times and rates a test writes.
    const qint64 row =
        recordRow(source.name, 1920, 1080, 59, 300000, source.graphBase, 59.9401, 17).toUtf8().size() + 1;
    // With a 60-byte row, one receiver at 60 fps for 10 s adds 36000 bytes of rows, 4096 of
    // figures and 2000 of link samples.
    const double fps = source.nominalFps > 0 ? source.nominalFps : 60;
    // The summary holds a link sample a second per receiver besides its figures.
    bytes +=
        source.receivers * (row * fps * seconds + SummaryBytesPerReceiver + SummaryBytesPerSecond * seconds);
  }
  return static_cast<qint64>(bytes);
}

QString ReceiveTest::spaceWarning(const Plan& plan) {
  QString folder = recordFolder();
  // The nearest folder that exists says which filesystem it will be on.
  while (!folder.isEmpty() && !QFileInfo(folder).isDir() && QFileInfo(folder).dir().path() != folder)
    folder = QFileInfo(folder).dir().path();
  // The walk up ends at a root at the latest, as a root is its own parent.
  const QStorageInfo storage(folder);
  const qint64 expected = expectedRecordBytes(plan);
  if (folder.isEmpty() || !storage.isValid() || storage.bytesAvailable() < 0 ||
      storage.bytesAvailable() >= expected)
    return QString();
  return QString("The record folder %1 has %2 free; the record of this test needs about %3, so it may not be "
                 "complete.")
      .arg(QDir::toNativeSeparators(recordFolder()), sizeText(storage.bytesAvailable()), sizeText(expected));
}

// Milliseconds on the monotonic clock that stopReceivers() also reads, so the test's end can be
// compared with a receiver's loop start plus a frame's time.
qint64 ReceiveTest::nowMs() {
  QElapsedTimer clock;
  clock.start();
  return clock.msecsSinceReference();
}

bool ReceiveTest::start(const Plan& plan) {
  if (running)
    return false;
  recorder = new TestRecorder;
  const QDateTime startTime = QDateTime::currentDateTime();
  // Opened while the recorder still belongs to this thread, so a failure is known at once, before
  // any thread or receiver exists. running stays false then, and start() may be called again.
  if (!recorder->open(startTime)) {
    failure = recorder->error();
    delete recorder;
    recorder = nullptr;
    return false;
  }
  recorder->moveToThread(&recorderThread);
  connect(recorder, &TestRecorder::standings, this, &ReceiveTest::onStandings);
  connect(recorder, &TestRecorder::finished, this, &ReceiveTest::onRecorded);
  recorderThread.start(QThread::InheritPriority);

  QVector<QPair<QString, int>> receivers;
  // Series numbers run on from graphBase: a source with graphBase 4 and two receivers owns 4 and
  // 5. The lookups and the summary are filled before any receiver starts, since onSample and
  // onCounters depend on them.
  for (const Source& source : plan.sources) {
    names.insert(source.sourceIndex, source.name);
    for (int i = 0; i < source.receivers; ++i) {
      receivers.append({source.name, source.graphBase + i});
      sourceOf.insert(source.graphBase + i, source.sourceIndex);
    }
  }
  summary.start(plan.mode, plan.lengthMs, plan.runtime, plan.cpu, nowMs(), receivers);
  running = true;

  for (const Source& source : plan.sources) {
    auto* controller = new ReceiverController;
    controller->setParent(this);
    controllers.append(controller);
    connect(controller, &ReceiverController::sourceFrameReceived, this, &ReceiveTest::onSample);
    connect(controller, &ReceiverController::sourceCountersUpdated, this, &ReceiveTest::onCounters);
    connect(controller, &ReceiverController::sourceReceiverFinished, this,
            [this, controller] { onControllerFinished(controller); });
    controller->setFrameSink(plan.frameSink);
    controller->createReceivers(source.source, source.sourceIndex, source.receivers, source.graphBase);
  }
  testTimer.start(static_cast<int>(plan.lengthMs));
  batchTimer.start(BatchIntervalMs);
  return true;
}

void ReceiveTest::stop(TestEnd reason) {
  if (measuring() && endedByUser(reason))
    endMeasuring(reason);
}

void ReceiveTest::onSample(double fps, int time, int format, double defaultFPS, int width, int height,
                           int dataRate, int ping, int sourceIndex, int indexNum) {
  if (done)
    return;
  // A frame that arrived after the test's end is not part of it, however
  // late its sample comes; one that arrived before still is.
  const auto loopStart = loopStarts.constFind(indexNum);
  // A loop started at 5000 puts a frame with time 2100 at 7100, so it is dropped when the test
  // ended at 7000. Before the receiver's first counters its loop start is unknown, and the sample
  // passes.
  if (loopStart != loopStarts.constEnd() && loopStart.value() + time > summary.judgedEndMs())
    return;
  emit sourceFrameReceived(fps, time, format, defaultFPS, width, height, dataRate, ping, sourceIndex,
                           indexNum);
  // A sample without a picture size still reaches the front end above but makes no row in the
  // record.
  if (width == 0 && height == 0)
    return;
  // The record numbers receivers from 1, series numbers start at 0; onStandings and onRecorded
  // subtract the 1 again.
  batch.append({names.value(sourceIndex), width, height, defaultFPS, time, indexNum + 1, fps, ping});
}

void ReceiveTest::onCounters(const ReceiverCounters& counters, int sourceIndex, int indexNum) {
  summary.onCounters(counters, names.value(sourceIndex), indexNum);
  loopStarts.insert(indexNum, counters.loopStartMs);
}

void ReceiveTest::onControllerFinished(ReceiverController* controller) {
  // False for a controller already handled, or once the destructor has emptied the list.
  if (!controllers.removeOne(controller))
    return;
  // Deleted later: this runs inside the controller's own signal.
  controller->deleteLater();
  emit sourceFinished(controller->getSourceIndex());
  if (!controllers.isEmpty())
    return;
  // Receivers that all ended on their own leave the test without an end, which the summary needs
  // before the record is finished.
  if (!summary.ended())
    endMeasuring(TestEnd::SourcesGone);
  finishRecord();
}

void ReceiveTest::endMeasuring(TestEnd reason) {
  // The first reason wins: the timer, a front end and the last receiver can all lead here.
  if (summary.ended())
    return;
  summary.end(reason, nowMs());
  testTimer.stop();
  for (ReceiverController* controller : qAsConst(controllers))
    controller->stopReceivers();
  emit measuringEnded(reason);
  // With no controller left, onControllerFinished goes on to finishRecord itself and no limit is
  // needed.
  if (!controllers.isEmpty())
    endLimit.start(ReceiversEndLimitMs);
}

void ReceiveTest::sendRows(bool withStandings) {
  // Standings go out even without new rows, so that a receiver gone silent is still judged as time
  // passes.
  if (!recorder || (batch.isEmpty() && !withStandings))
    return;
  const QVector<ReceiverFacts> soFar =
      withStandings ? summary.receiversAt(nowMs()) : QVector<ReceiverFacts>();
  TestRecorder* target = recorder;
  // Runs in the recorder's thread, so it takes its own rows and facts and touches no member of
  // this object.
  QMetaObject::invokeMethod(
      recorder, [target, rows = std::move(batch), soFar] { target->add(rows, soFar); }, Qt::QueuedConnection);
  // A moved-from vector has no promised content; clearing makes it surely empty for the next
  // batch.
  batch.clear();
}

void ReceiveTest::finishRecord() {
  // Reached from the last controller's end and from endLimit; whichever comes first does the work.
  if (finishing || !recorder)
    return;
  finishing = true;
  endLimit.stop();
  batchTimer.stop();
  // Queued before finish() to the same recorder, so the last rows are added before the record is
  // closed.
  sendRows(false);
  TestRecorder* target = recorder;
  const TestFacts test = summary.test();
  const QVector<ReceiverFacts> facts = summary.receivers();
  QMetaObject::invokeMethod(
      recorder, [target, test, facts] { target->finish(test, facts); }, Qt::QueuedConnection);
}

void ReceiveTest::onStandings(const QVector<ReceiverStanding>& standings) {
  if (done)
    return;
  for (const ReceiverStanding& standing : standings)
    tellStanding(standing.receiverIndex - 1, standing.reasons);
}

void ReceiveTest::tellStanding(int indexNum, const QStringList& reasons) {
  const bool fallen = !reasons.isEmpty();
  // Tells changes between fine and fallen, not changes of reason: standings of none, "a", "a, b",
  // none give two signals. A receiver not heard of yet counts as fine.
  if (fallenShort.value(indexNum, false) == fallen)
    return;
  fallenShort.insert(indexNum, fallen);
  emit receiverStanding(sourceOf.value(indexNum), indexNum, fallen, reasons.join(", "));
}

void ReceiveTest::onRecorded(const TestOutcome& outcome) {
  result = outcome;
  // The verdict, where it differs from the standing told last.
  for (const ReceiverSummary& r : outcome.receivers)
    tellStanding(r.facts.receiverIndex - 1, r.reasons);
  // Set before finished() is emitted, so its handlers see isFinished() as true, and standings or
  // samples still queued are ignored.
  done = true;
  recorderThread.quit();
  emit finished();
}
