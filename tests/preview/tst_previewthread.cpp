// The pacing thread with a real preview widget on an X display: it ends after
// stopPreview, whether the widget is painted or hidden, and it never has two
// repaint requests outstanding. Nothing here is timed: every wait is for an
// event, with a generous bound.
#include "preview/previewthread.h"
#include "preview/videoglpreview.h"
#include "tavo_ndi.h"

#include <QSignalSpy>
#include <QtTest>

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
    if (event->type() == QEvent::MetaCall) {
      ++requests;
      maxOutstanding = qMax(maxOutstanding, requests - painted);
    }
    return false;
  }
  int requests = 0, painted = 0, maxOutstanding = 0;
};

void giveFrame(VideoGlPreview* preview) {
  constexpr int width = 64, height = 36;
  preview->setFrame(0, NDIlib_FourCC_video_type_UYVY, width, height, new uint8_t[width * height * 2]());
}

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
    // A new frame after every paint, as from a source faster than the paints.
    connect(
        preview, &VideoGlPreview::finishedToRenderPixmap, &container, [preview] { giveFrame(preview); },
        Qt::QueuedConnection);
  }
  giveFrame(preview);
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
  if (!visible) // a frame waits but is never painted, so never asked again
    QCOMPARE(counter.requests, 1);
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
  connect(
      preview, &VideoGlPreview::finishedToRenderPixmap, &container, [preview] { giveFrame(preview); },
      Qt::QueuedConnection);
  giveFrame(preview);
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
