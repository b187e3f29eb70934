// The pacing thread with a real preview widget on an X display, fed from a
// thread of its own as a receiver feeds it: it ends after stopPreview,
// whether the widget is painted or hidden, it never has two requests
// outstanding, and no frame is converted that was not asked for. Nothing
// here is timed: every wait is for an event, with a generous bound.
#include "ndi/framesink.h"
#include "preview/previewthread.h"
#include "preview/videoglpreview.h"
#include "tavo_ndi.h"

#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts the repaint requests reaching the widget (queued calls) against the
// paints that ended, and keeps the largest number outstanding.
class RequestCounter : public QObject {
public:
  explicit RequestCounter(VideoGlPreview* preview) {
    preview->installEventFilter(this);
    connect(preview, &VideoGlPreview::finishedToRenderPixmap, this, [this] { ++painted; });
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) { // the pacing's requestFrame
      ++requests;
      maxOutstanding = qMax(maxOutstanding, requests - painted);
    }
    return false;
  }
  int requests = 0, painted = 0, maxOutstanding = 0;
};

// Offers the preview a frame every 2 ms from a thread of its own, as a
// receiver faster than the paints.
class Producer {
public:
  explicit Producer(std::shared_ptr<FrameSink> sink)
      : thread([this, sink] {
        constexpr int width = 64, height = 36;
        const std::vector<uint8_t> frame(size_t(width) * height * 2, 128);
        while (running) {
          sink->offerFrame(0, NDIlib_FourCC_video_type_UYVY, width, height, width * 2, frame.data());
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }) {}
  ~Producer() {
    running = false;
    thread.join();
  }

private:
  std::atomic<bool> running{true};
  std::thread thread;
};

} // namespace

class TestPreviewThread : public QObject {
  Q_OBJECT

private slots:
  void stopsAfterStopPreview_data();
  void stopsAfterStopPreview();
  void stopBeforeTheThreadRunsIsKept();
  void startsAgainAfterStop();
};

void TestPreviewThread::stopsAfterStopPreview_data() {
  QTest::addColumn<bool>("visible");
  QTest::newRow("painted") << true;
  QTest::newRow("hidden") << false;
}

void TestPreviewThread::stopsAfterStopPreview() {
  QFETCH(bool, visible);
  QWidget container;
  container.resize(320, 180);
  auto* preview = new VideoGlPreview(&container);
  preview->setPreviewSource(0);
  if (visible) {
    container.show();
    QVERIFY(QTest::qWaitForWindowExposed(&container, 30000));
  }
  Producer producer(preview->frameSink());
  RequestCounter counter(preview);
  PreviewThread thread;
  thread.setPreviewWidget(preview);
  thread.startPreview();
  if (visible) // paced paints follow each other
    QTRY_VERIFY_WITH_TIMEOUT(counter.painted >= 20, 60000);
  else
    QTRY_VERIFY_WITH_TIMEOUT(counter.requests >= 1, 60000);
  thread.stopPreview();
  QVERIFY(thread.wait(30000));
  QCoreApplication::processEvents(); // a request posted just before the end
  QCOMPARE(counter.maxOutstanding, 1);
  // Each conversion answered a request; a hidden widget has no size to
  // convert to, is never painted, and so is asked only once.
  QVERIFY2(preview->framesConverted() <= counter.requests,
           qPrintable(QString("%1 of %2").arg(preview->framesConverted()).arg(counter.requests)));
  if (!visible) {
    QCOMPARE(counter.requests, 1);
    QCOMPARE(preview->framesConverted(), 0);
  }
}

void TestPreviewThread::stopBeforeTheThreadRunsIsKept() {
  QWidget container;
  auto* preview = new VideoGlPreview(&container);
  PreviewThread thread;
  thread.setPreviewWidget(preview);
  for (int round = 0; round < 20; ++round) {
    thread.startPreview();
    thread.stopPreview();
    QVERIFY(thread.wait(30000));
  }
}

void TestPreviewThread::startsAgainAfterStop() {
  QWidget container;
  container.resize(320, 180);
  auto* preview = new VideoGlPreview(&container);
  container.show();
  QVERIFY(QTest::qWaitForWindowExposed(&container, 30000));
  preview->setPreviewSource(0);
  Producer producer(preview->frameSink());
  RequestCounter counter(preview);
  PreviewThread thread;
  thread.setPreviewWidget(preview);
  thread.startPreview();
  thread.startPreview(); // running already: nothing changes
  QTRY_VERIFY_WITH_TIMEOUT(counter.requests >= 3, 60000);
  thread.stopPreview();
  thread.startPreview(); // told to stop, maybe not ended yet: it paces again
  const int before = counter.painted;
  QTRY_VERIFY_WITH_TIMEOUT(counter.painted >= before + 3, 60000);
  QVERIFY(thread.isRunning());
  QCOMPARE(counter.maxOutstanding, 1);
}

QTEST_MAIN(TestPreviewThread)
#include "tst_previewthread.moc"
