// The preview fed as in the window: a real tavo-source, a receiver controller
// whose first receiver offers every frame to the preview's feed, the requests
// paced by PreviewThread. The picture read back shows the test pattern's
// colour bars.
#include "ndi/receivercontroller.h"
#include "preview/previewthread.h"
#include "preview/videoglpreview.h"
#include "tests/ndi/sourceprocess.h"

#include <QtTest>

// Takes one live source through the whole chain: an NDI finder locates the sender by name, the
// controller's receivers offer its frames to the widget's sink, and the pacing thread asks the
// widget for paints. The sink is set before any receiver is created, and teardown runs pacing
// first, then receivers, then finder.
class TestPreviewReceive : public QObject {
  Q_OBJECT

private slots:
  void picturesOfTheFirstReceiver();
};

namespace {

// Each channel may be off by 16 inclusive, so a wanted 191 accepts 175 to 207; alpha is ignored.
bool near(QRgb got, const QColor& want) {
  return qAbs(qRed(got) - want.red()) <= 16 && qAbs(qGreen(got) - want.green()) <= 16 &&
         qAbs(qBlue(got) - want.blue()) <= 16;
}

} // namespace

void TestPreviewReceive::picturesOfTheFirstReceiver() {
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "Preview Cam", "--size", "640x360", "--rate", "30", "--codec", "raw"}),
           qPrintable(sender.error()));
  NDIlib_find_instance_t finder = NDIlib_find_create_v2(nullptr);
  QVERIFY(finder);
  NDIlib_source_t source;
  const QByteArray wanted = sender.names().first().toUtf8();
  QElapsedTimer clock;
  clock.start();
  // A null name means not found yet. The copied struct still points at strings the finder owns, so
  // polling ends with the match and the finder is destroyed last.
  while (!source.p_ndi_name && clock.elapsed() < 60000) {
    NDIlib_find_wait_for_sources(finder, 1000);
    uint32_t count = 0;
    const NDIlib_source_t* found = NDIlib_find_get_current_sources(finder, &count);
    for (uint32_t i = 0; found && i < count; ++i)
      if (wanted == found[i].p_ndi_name)
        source = found[i];
  }
  QVERIFY2(source.p_ndi_name, "the test source was not discovered");

  QWidget container;
  container.setFixedSize(640, 400);
  auto* preview = new VideoGlPreview(&container);
  // The same 3 goes to createReceivers; the feed drops frames offered under another number.
  preview->setPreviewSource(3);
  container.show();
  QVERIFY(QTest::qWaitForWindowExposed(&container, 30000));
  int frames = 0;
  connect(preview, &VideoGlPreview::finishedToRenderPixmap, this, [&] { ++frames; });

  auto* controller = new ReceiverController;
  controller->setFrameSink(preview->frameSink());
  PreviewThread pacing;
  pacing.setPreviewWidget(preview);
  QVERIFY(controller->createReceivers(source, 3, 2, 0));
  pacing.startPreview();
  QTRY_VERIFY_WITH_TIMEOUT(frames >= 30, 60000);
  // 640 wide at 16:9 gives 360 high, leaving 40 of the container's 400 rows uncovered.
  QCOMPARE(preview->size(), QSize(640, 360));

  // The bars fill the top third; they scroll, so look for each colour along a row.
  const QImage image = preview->grabFramebuffer();
  const QColor bars[] = {QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
                         QColor(191, 0, 191), QColor(191, 0, 0),   QColor(0, 0, 191)};
  // The grabbed image is in device pixels: at a ratio of 2, row 60 becomes 120.
  const int row = int(60 * preview->devicePixelRatioF());
  for (const QColor& bar : bars) {
    bool seen = false;
    for (int x = 0; x < image.width() && !seen; ++x)
      seen = near(image.pixel(x, row), bar);
    QVERIFY2(seen,
             qPrintable(QString("no (%1, %2, %3) bar").arg(bar.red()).arg(bar.green()).arg(bar.blue())));
  }

  // The thread must have ended before its QThread object is destroyed.
  pacing.stopPreview();
  QVERIFY(pacing.wait(30000));
  QSignalSpy ended(controller, &ReceiverController::sourceReceiverFinished);
  controller->stopReceivers();
  QVERIFY(ended.wait(60000));
  delete controller;
  NDIlib_find_destroy(finder);
}

QTEST_MAIN(TestPreviewReceive)
#include "tst_previewreceive.moc"
