// Receivers and their controller against a real tavo-source.
#include "ndi/receivercontroller.h"
#include "ndi/streamreceiver.h"
#include "sourceprocess.h"
#include "tavo_ndi_ext.h"

#include <QSet>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

namespace {

// Counts the frames offered to it (in the receiving thread) and those that
// were not as the source sends them.
class CountingSink : public FrameSink {
public:
  void offerFrame(int sourceIndex, int fourcc, int width, int height, int stride,
                  const uint8_t* data) override {
    ++offers;
    if (sourceIndex != 7 || fourcc != NDIlib_FourCC_video_type_UYVY || width != 320 || height != 180 ||
        stride < width * 2 || !data)
      ++wrong;
  }
  std::atomic<int> offers{0}, wrong{0};
};

} // namespace

class TestReceiverController : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void probe_data();
  void probe();
  void stoppedProbe();
  void receivers_data();
  void receivers();
  void stopRightAfterStart();
  void noReceivers();
  void captureErrors();
  void countsBySenderNumbers();

private:
  static NDIlib_source_t find(NDIlib_find_instance_t finder, const QString& name);

  SourceProcess sender;
  NDIlib_find_instance_t finder = nullptr;
  NDIlib_source_t source;
};

void TestReceiverController::initTestCase() {
  QVERIFY2(sender.start({"--name", "Controller Cam", "--size", "320x180", "--rate", "25/1"}),
           qPrintable(sender.error()));
  finder = NDIlib_find_create_v2(nullptr);
  QVERIFY(finder);
  source = find(finder, sender.names().first());
  QVERIFY2(source.p_ndi_name, "the test source was not discovered");
}

// The named source from finder's list. The pointers stay valid while the
// finder lives and is not asked again.
NDIlib_source_t TestReceiverController::find(NDIlib_find_instance_t finder, const QString& name) {
  const QByteArray wanted = name.toUtf8();
  NDIlib_source_t wantedSource;
  QElapsedTimer clock;
  clock.start();
  while (!wantedSource.p_ndi_name && clock.elapsed() < 60000) {
    NDIlib_find_wait_for_sources(finder, 1000);
    uint32_t count = 0;
    const NDIlib_source_t* found = NDIlib_find_get_current_sources(finder, &count);
    for (uint32_t i = 0; found && i < count; ++i)
      if (wanted == found[i].p_ndi_name)
        wantedSource = found[i];
  }
  return wantedSource;
}

void TestReceiverController::cleanupTestCase() {
  sender.stop();
  // The finder stays: receivers may still hold pointers into its array.
}

void TestReceiverController::probe_data() {
  QTest::addColumn<bool>("reachable");
  QTest::addColumn<double>("fps");
  QTest::addColumn<int>("format");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("codec");
  QTest::newRow("test source") << true << 25.0 << int(NDIlib_FourCC_video_type_UYVY) << 320 << 180
                               << int(tavo_ndi_video_codec_speedhq);
  // No name and no address: the capture fails, the answer is all zeros.
  QTest::newRow("capture error") << false << 0.0 << 0 << 0 << 0 << int(tavo_ndi_video_codec_unknown);
}

void TestReceiverController::probe() {
  QFETCH(bool, reachable);
  QThread thread;
  StreamReceiver receiver;
  receiver.source = reachable ? source : NDIlib_source_t();
  receiver.mode = StreamReceiver::ProbeMode;
  receiver.running = true;
  receiver.moveToThread(&thread);
  connect(&thread, SIGNAL(started()), &receiver, SLOT(start()));
  connect(&receiver, &StreamReceiver::finished, &thread, &QThread::quit);
  QSignalSpy info(&receiver, &StreamReceiver::streamInfo);
  QSignalSpy finished(&receiver, &StreamReceiver::finished);
  thread.start(QThread::InheritPriority);
  // The thread's quit() is queued to this thread: keep handling events.
  QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), 60000);
  QCOMPARE(finished.size(), 1);
  QCOMPARE(info.size(), 1);
  QTEST(info.at(0).at(0).toDouble(), "fps");
  QTEST(info.at(0).at(1).toInt(), "format");
  QTEST(info.at(0).at(2).toInt(), "width");
  QTEST(info.at(0).at(3).toInt(), "height");
  QTEST(info.at(0).at(4).toInt(), "codec");
}

void TestReceiverController::stoppedProbe() {
  // A source that sends no video: only the stop ends the probe, without an answer.
  SourceProcess silent;
  QVERIFY2(silent.start({"--name", "Silent Cam", "--size", "96x54", "--stall-at", "0:800000"}),
           qPrintable(silent.error()));
  // A finder of its own: asking the shared one again would replace its array.
  std::unique_ptr<NDIlib_find_instance_type, void (*)(NDIlib_find_instance_t)> silentFinder(
      NDIlib_find_create_v2(nullptr), NDIlib_find_destroy);
  const NDIlib_source_t silentSource = find(silentFinder.get(), silent.names().first());
  QVERIFY(silentSource.p_ndi_name);
  QThread thread;
  StreamReceiver receiver;
  receiver.source = silentSource;
  receiver.mode = StreamReceiver::ProbeMode;
  receiver.running = true;
  receiver.moveToThread(&thread);
  connect(&thread, SIGNAL(started()), &receiver, SLOT(start()));
  connect(&receiver, &StreamReceiver::finished, &thread, &QThread::quit);
  QSignalSpy info(&receiver, &StreamReceiver::streamInfo);
  thread.start(QThread::InheritPriority);
  QTRY_VERIFY_WITH_TIMEOUT(thread.isRunning(), 60000);
  receiver.running = false;
  QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), 60000);
  QCOMPARE(info.size(), 0);
}

void TestReceiverController::receivers_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("graphBase");
  QTest::newRow("3 receivers from series 4") << 3 << 4;
  QTest::newRow("8 receivers, one offer per frame") << 8 << 0;
}

void TestReceiverController::receivers() {
  QFETCH(int, count);
  QFETCH(int, graphBase);
  const int sourceIndex = 7;

  auto* controller = new ReceiverController;
  QMap<int, int> samplesPerSeries;
  QSet<int> sourceIndexes;
  auto sink = std::make_shared<CountingSink>();
  controller->setFrameSink(sink);
  QList<int> finishedIndexes;
  connect(controller, &ReceiverController::sourceFrameReceived, this,
          [&](double, int, int, double, int width, int height, int, int, int index, int indexNum) {
            if (width == 320 && height == 180)
              ++samplesPerSeries[indexNum];
            sourceIndexes.insert(index);
          });
  connect(controller, &ReceiverController::sourceReceiverFinished, this,
          [&](int index) { finishedIndexes.append(index); });

  controller->createReceivers(source, sourceIndex, count, graphBase);
  // Every receiver has delivered a few frames.
  auto allReporting = [&] {
    if (samplesPerSeries.size() < count)
      return false;
    for (int n : qAsConst(samplesPerSeries))
      if (n < 5)
        return false;
    return true;
  };
  QTRY_VERIFY_WITH_TIMEOUT(allReporting(), 60000);

  controller->stopReceivers();
  QTRY_COMPARE_WITH_TIMEOUT(finishedIndexes.size(), 1, 60000);
  // Every end has been handled: a second report would have come by now.
  QTRY_COMPARE_WITH_TIMEOUT(controller->liveReceivers(), 0, 60000);
  QCoreApplication::processEvents();
  QCOMPARE(finishedIndexes, QList<int>{sourceIndex});
  controller->stopReceivers(); // all ended: nothing to do, nothing reported
  QCoreApplication::processEvents();
  QCOMPARE(finishedIndexes.size(), 1);

  QList<int> expectedSeries;
  for (int i = 0; i < count; ++i)
    expectedSeries.append(graphBase + i);
  QCOMPARE(samplesPerSeries.keys(), expectedSeries);
  QCOMPARE(sourceIndexes, QSet<int>{sourceIndex});
  // Only the first receiver offers its frames, once per frame it measured.
  QCOMPARE(sink->offers.load(), samplesPerSeries.value(graphBase));
  QCOMPARE(sink->wrong.load(), 0);
  delete controller;
}

void TestReceiverController::stopRightAfterStart() {
  // The stop comes before the loops begin; it must not be lost.
  ReceiverController controller;
  QSignalSpy finished(&controller, &ReceiverController::sourceReceiverFinished);
  controller.createReceivers(source, 2, 4, 0);
  controller.stopReceivers();
  QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
  QTRY_COMPARE_WITH_TIMEOUT(controller.liveReceivers(), 0, 60000);
  QCoreApplication::processEvents();
  QCOMPARE(finished.size(), 1);
  QCOMPARE(finished.at(0).at(0).toInt(), 2);
}

void TestReceiverController::noReceivers() {
  ReceiverController controller;
  QSignalSpy finished(&controller, &ReceiverController::sourceReceiverFinished);
  QSignalSpy samples(&controller, &ReceiverController::sourceFrameReceived);
  controller.createReceivers(source, 0, 0, 0);
  controller.stopReceivers();
  // Nothing was started, so nothing can end or report later.
  QCOMPARE(controller.liveReceivers(), 0);
  QCoreApplication::processEvents();
  QCOMPARE(finished.size(), 0);
  QCOMPARE(samples.size(), 0);
}

void TestReceiverController::captureErrors() {
  // Receivers that end by themselves are cleaned up like stopped ones: one
  // end report once the last has ended, and no sample on the way.
  ReceiverController controller;
  QSignalSpy finished(&controller, &ReceiverController::sourceReceiverFinished);
  QSignalSpy samples(&controller, &ReceiverController::sourceFrameReceived);
  controller.createReceivers(NDIlib_source_t(), 5, 3, 0);
  QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
  QTRY_COMPARE_WITH_TIMEOUT(controller.liveReceivers(), 0, 60000);
  QCoreApplication::processEvents();
  QCOMPARE(finished.size(), 1);
  QCOMPARE(finished.at(0).at(0).toInt(), 5);
  QCOMPARE(samples.size(), 0);
  controller.stopReceivers(); // nothing left to stop
  QCoreApplication::processEvents();
  QCOMPARE(finished.size(), 1);
}

// The receiver counts its source's frames by the sender's numbers and clock:
// every fifth slot the source leaves empty, and what was captured after the
// stop is not part of the count.
void TestReceiverController::countsBySenderNumbers() {
  SourceProcess skipping;
  QVERIFY2(
      skipping.start({"--name", "Skipping Cam", "--size", "96x54", "--rate", "50/1", "--drop-every", "5"}),
      qPrintable(skipping.error()));
  std::unique_ptr<NDIlib_find_instance_type, void (*)(NDIlib_find_instance_t)> ownFinder(
      NDIlib_find_create_v2(nullptr), NDIlib_find_destroy);
  const NDIlib_source_t skippingSource = find(ownFinder.get(), skipping.names().first());
  QVERIFY(skippingSource.p_ndi_name);

  ReceiverController controller;
  int samples = 0;
  ReceiverCounters last;
  connect(&controller, &ReceiverController::sourceFrameReceived, this, [&] { ++samples; });
  connect(&controller, &ReceiverController::sourceCountersUpdated, this,
          [&](ReceiverCounters counters) { last = counters; });
  QSignalSpy finished(&controller, &ReceiverController::sourceReceiverFinished);
  controller.createReceivers(skippingSource, 0, 1, 0);
  QTRY_VERIFY_WITH_TIMEOUT(samples >= 40, 60000);
  controller.stopReceivers();
  QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);

  const CountedFrames& counted = last.counted;
  QCOMPARE(counted.counting, FrameCounting::SenderNumbers);
  QCOMPARE(counted.segments.size(), 1);
  QCOMPARE(counted.segments.first().rateN, 50);
  QVERIFY(counted.untilMs >= 0 && counted.untilMs <= last.loopEndMs);
  QVERIFY(counted.segments.first().lastMs <= counted.untilMs);
  QCOMPARE(counted.frames() + counted.capturedAfterStop, qint64(samples));
  // Between its frames the source skipped every fifth slot, if nothing else.
  QVERIFY2(counted.notSent() >= (counted.frames() - 1) / 4 - 1,
           qPrintable(QString::number(counted.notSent())));
  // The connection as the runtime saw it, the last look taken at the end.
  QVERIFY(!counted.link.isEmpty());
  const LinkSample& end = counted.link.last();
  QCOMPARE(end.atMs, last.loopEndMs);
  QVERIFY(end.framesRead >= counted.frames() && end.queuedFrames >= 0 && end.socketQueuedBytes >= 0);
  QVERIFY(end.bytesReceived >= end.videoBytes && end.videoBytes > 0);
}

QTEST_GUILESS_MAIN(TestReceiverController)
#include "tst_receivercontroller.moc"
