// The preview widget on a real X display with Mesa's OpenGL: the picture read
// back from its framebuffer, which frames its feed converts, the fitting and
// the software renderer's pace. Frames are offered to the feed as a receiver
// offers them, here from the GUI thread. Run with the argument "luminance"
// where the context offers no GL_RED textures, to check that the fallback
// draws the same picture.
#include "framepattern.h"

#include "ndi/framesink.h"
#include "preview/videoglpreview.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

bool expectLuminance = false;

constexpr int UYVY = NDIlib_FourCC_video_type_UYVY;
constexpr int BGRA = NDIlib_FourCC_video_type_BGRA;

int bytesPerPixel(int type) {
  return type == BGRA ? 4 : 2;
}

// A frame of the test pattern, as a receiver delivers it.
std::vector<uint8_t> patternFrame(int type, int width, int height) {
  std::vector<uint8_t> frame(size_t(width) * height * bytesPerPixel(type));
  if (type == BGRA)
    framepattern::fillBgra(frame.data(), width, height);
  else
    framepattern::fillUyvy(frame.data(), width, height);
  return frame;
}

// A UYVY frame of one grey level.
std::vector<uint8_t> greyFrame(int width, int height, uint8_t luma) {
  std::vector<uint8_t> frame(size_t(width) * height * 2);
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = i % 2 ? luma : 128;
  return frame;
}

bool near(const QColor& got, const QColor& want, int tolerance) {
  return qAbs(got.red() - want.red()) <= tolerance && qAbs(got.green() - want.green()) <= tolerance &&
         qAbs(got.blue() - want.blue()) <= tolerance;
}

QString text(const QColor& c) {
  return QString("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// A top-level container with the preview in it, on screen.
struct Shown {
  QWidget container;
  VideoGlPreview* preview;
  explicit Shown(QSize size, int source = 0) {
    container.setFixedSize(size);
    preview = new VideoGlPreview(&container);
    preview->setPreviewSource(source);
    container.show();
  }
  bool ready() { return QTest::qWaitForWindowExposed(&container, 30000); }

  void offer(int type, int width, int height, const std::vector<uint8_t>& frame, int source = 0) {
    preview->frameSink()->offerFrame(source, type, width, height, width * bytesPerPixel(type), frame.data());
  }
  // Asks for a frame as the pacing does, offers this one and waits for its
  // paint; false when it was not converted or not painted.
  bool show(int type, int width, int height, const std::vector<uint8_t>& frame) {
    QSignalSpy painted(preview, &VideoGlPreview::finishedToRenderPixmap);
    const int64_t before = preview->framesConverted();
    preview->requestFrame();
    offer(type, width, height, frame);
    return preview->framesConverted() == before + 1 && painted.wait(30000);
  }
  // The colour at the middle of the picture as drawn.
  QColor middle() {
    const QImage image = preview->grabFramebuffer();
    return image.pixelColor(image.width() / 2, image.height() / 2);
  }
};

} // namespace

class TestVideoGlPreview : public QObject {
  Q_OBJECT

private slots:
  void contextHasExpectedTextures();
  void colourBars_data();
  void colourBars();
  void devicePixelsAreDrawnOneToOne();
  void onlyFramesAskedForAreConverted_data();
  void onlyFramesAskedForAreConverted();
  void framesOfferedWhilePaintingAreLeftAlone();
  void feedOutlivesTheWidget();
  void fitting_data();
  void fitting();
  void softwareRenderer_data();
  void softwareRenderer();
  void thisDisplaysRenderer();
};

// The display offers what the run expects, so the other tests draw through
// the texture format meant (a context like the preview's, on this display).
void TestVideoGlPreview::contextHasExpectedTextures() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  QVERIFY(context.create());
  QVERIFY(context.makeCurrent(&surface));
  const bool red = context.format().version() >= qMakePair(3, 0) || context.hasExtension("GL_ARB_texture_rg");
  context.doneCurrent();
  QCOMPARE(red, !expectLuminance);
}

void TestVideoGlPreview::colourBars_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<QSize>("frame");
  QTest::addColumn<QSize>("container");
  QTest::addColumn<QSize>("fitted");
  QTest::newRow("UYVY") << UYVY << QSize(1280, 720) << QSize(640, 400) << QSize(640, 360);
  QTest::newRow("BGRA") << BGRA << QSize(1280, 720) << QSize(640, 400) << QSize(640, 360);
  // Odd sizes: chroma planes of ceil(w / 2) columns, nothing read or written past a plane.
  QTest::newRow("BGRA, odd sizes") << BGRA << QSize(1279, 719) << QSize(641, 401) << QSize(641, 360);
}

void TestVideoGlPreview::colourBars() {
  QFETCH(int, type);
  QFETCH(QSize, frame);
  QFETCH(QSize, container);
  QFETCH(QSize, fitted);
  Shown shown(container);
  QVERIFY(shown.ready());
  const std::vector<uint8_t> pattern = patternFrame(type, frame.width(), frame.height());
  QVERIFY(shown.show(type, frame.width(), frame.height(), pattern));
  QCOMPARE(shown.preview->size(), fitted);
  // Converted at the size first shown; the next frame at the fitted size.
  QVERIFY(shown.show(type, frame.width(), frame.height(), pattern));

  const QImage image = shown.preview->grabFramebuffer();
  const qreal ratio = shown.preview->devicePixelRatioF();
  QCOMPARE(image.size(), QSize(qRound(fitted.width() * ratio), qRound(fitted.height() * ratio)));

  auto at = [&](double x, double y) {
    return image.pixelColor(int(x * fitted.width() * ratio), int(y * fitted.height() * ratio));
  };
  // The first rows of the frame at the top: the white band.
  for (double x : {0.05, 0.5, 0.95})
    QVERIFY2(near(at(x, 0.05), QColor(255, 255, 255), 4), qPrintable("band " + text(at(x, 0.05))));
  for (int i = 0; i < 8; ++i) {
    const framepattern::Bar& bar = framepattern::Bars[i];
    const QColor got = at((i + 0.5) / 8, 0.7);
    QVERIFY2(near(got, bar.rgb, 4),
             qPrintable(QString(bar.name) + " " + text(got) + " not " + text(bar.rgb)));
  }
}

void TestVideoGlPreview::devicePixelsAreDrawnOneToOne() {
  // One-pixel columns at the framebuffer's own resolution survive only if the
  // picture is converted at device pixels, not at a quarter and stretched.
  Shown shown(QSize(320, 180));
  QVERIFY(shown.ready());
  const qreal ratio = shown.preview->devicePixelRatioF();
  const int w = qRound(320 * ratio), h = qRound(180 * ratio);
  std::vector<uint8_t> frame(size_t(w) * h * 2);
  for (int i = 0; i < w * h; i += 2) {
    frame[2 * i] = frame[2 * i + 2] = 128;
    frame[2 * i + 1] = 16;
    frame[2 * i + 3] = 235;
  }
  QVERIFY(shown.show(UYVY, w, h, frame)); // fits the widget to the frame's ratio
  QVERIFY(shown.show(UYVY, w, h, frame));
  const QImage image = shown.preview->grabFramebuffer();
  QCOMPARE(image.size(), QSize(w, h));
  for (int x = w / 2 - 8; x < w / 2 + 8; ++x) {
    const int grey = qGray(image.pixel(x, h / 2));
    QVERIFY2(x % 2 ? grey > 240 : grey < 10, qPrintable(QString("column %1: %2").arg(x).arg(grey)));
  }
}

namespace {

enum Scenario { NoSource, OtherSource, NotAskedFor, UnknownFormat, ZeroSize, TooNarrow };

} // namespace

void TestVideoGlPreview::onlyFramesAskedForAreConverted_data() {
  QTest::addColumn<int>("scenario");
  QTest::newRow("no preview source") << int(NoSource);
  QTest::newRow("another source") << int(OtherSource);
  QTest::newRow("not asked for") << int(NotAskedFor);
  QTest::newRow("unknown format") << int(UnknownFormat);
  QTest::newRow("no pixels") << int(ZeroSize);
  QTest::newRow("widget narrower than 11 pixels") << int(TooNarrow);
}

// A frame the preview will not show costs nothing: it is not converted, and
// a request still open takes the next frame that can be shown.
void TestVideoGlPreview::onlyFramesAskedForAreConverted() {
  QFETCH(int, scenario);
  // 10 x 5 is what a 1920 x 1080 frame fits into in a 10 pixels wide container.
  Shown shown(scenario == TooNarrow ? QSize(10, 100) : QSize(320, 240));
  QVERIFY(shown.ready());
  const std::vector<uint8_t> frame = patternFrame(UYVY, 1920, 1080);
  QVERIFY(shown.show(UYVY, 1920, 1080, frame)); // fits the widget
  shown.preview->setPreviewSource(scenario == NoSource ? -1 : 0);
  if (scenario == TooNarrow)
    QCOMPARE(shown.preview->width(), 10);
  const int64_t before = shown.preview->framesConverted();

  if (scenario != NotAskedFor)
    shown.preview->requestFrame();
  const int type = scenario == UnknownFormat ? int(NDIlib_FourCC_video_type_NV12) : UYVY;
  shown.offer(type, 1920, scenario == ZeroSize ? 0 : 1080, frame, scenario == OtherSource ? 1 : 0);
  QCOMPARE(shown.preview->framesConverted(), before);

  // The request, when there is one, is still open.
  shown.preview->setPreviewSource(0);
  shown.offer(UYVY, 1920, 1080, frame);
  const bool open = scenario != NotAskedFor && scenario != TooNarrow;
  QCOMPARE(shown.preview->framesConverted(), before + (open ? 1 : 0));
  shown.preview->grabFramebuffer(); // the frame converted is painted
}

// Once a frame is converted, the frames that come before its paint has
// uploaded it are left alone: the picture drawn is the frame asked for.
void TestVideoGlPreview::framesOfferedWhilePaintingAreLeftAlone() {
  Shown shown(QSize(320, 180));
  QVERIFY(shown.ready());
  QVERIFY(shown.show(UYVY, 320, 180, greyFrame(320, 180, 16)));
  const int64_t before = shown.preview->framesConverted();
  QSignalSpy painted(shown.preview, &VideoGlPreview::finishedToRenderPixmap);
  shown.preview->requestFrame();
  shown.offer(UYVY, 320, 180, greyFrame(320, 180, 235)); // white: asked for
  shown.preview->requestFrame();                         // not before the paint
  shown.offer(UYVY, 320, 180, greyFrame(320, 180, 16));  // black: not
  shown.offer(UYVY, 320, 180, greyFrame(320, 180, 16));
  QCOMPARE(shown.preview->framesConverted(), before + 1);
  QVERIFY(painted.wait(30000));
  QVERIFY2(near(shown.middle(), QColor(255, 255, 255), 8), qPrintable(text(shown.middle())));
  // After the paint the next request is taken.
  QVERIFY(shown.show(UYVY, 320, 180, greyFrame(320, 180, 16)));
  QVERIFY2(near(shown.middle(), QColor(0, 0, 0), 8), qPrintable(text(shown.middle())));
}

// A receiver may hold the feed after the widget has gone: the feed takes no
// frame then and posts nothing.
void TestVideoGlPreview::feedOutlivesTheWidget() {
  std::shared_ptr<FrameSink> sink;
  const std::vector<uint8_t> frame = patternFrame(UYVY, 64, 36);
  {
    Shown shown(QSize(320, 240), 2);
    QVERIFY(shown.ready());
    sink = shown.preview->frameSink();
    shown.preview->requestFrame();
  }
  sink->offerFrame(2, UYVY, 64, 36, 128, frame.data());
  QCoreApplication::processEvents();
}

void TestVideoGlPreview::fitting_data() {
  QTest::addColumn<QSize>("frame");
  QTest::addColumn<QSize>("container");
  QTest::addColumn<QSize>("fitted");
  QTest::newRow("1080p, wider than the container")
      << QSize(1920, 1080) << QSize(1000, 800) << QSize(1000, 562);
  QTest::newRow("PAL, higher than the container") << QSize(720, 576) << QSize(1000, 400) << QSize(500, 400);
  QTest::newRow("same ratio") << QSize(1280, 720) << QSize(640, 360) << QSize(640, 360);
  QTest::newRow("portrait") << QSize(1080, 1920) << QSize(1000, 800) << QSize(450, 800);
}

void TestVideoGlPreview::fitting() {
  QFETCH(QSize, frame);
  QFETCH(QSize, container);
  QFETCH(QSize, fitted);
  Shown shown(container);
  QVERIFY(shown.ready());
  const std::vector<uint8_t> pattern = patternFrame(UYVY, frame.width(), frame.height());
  QVERIFY(shown.show(UYVY, frame.width(), frame.height(), pattern));
  QCOMPARE(shown.preview->minimumSize(), fitted);
  QCOMPARE(shown.preview->maximumSize(), fitted);
  QCOMPARE(shown.preview->size(), fitted);

  // The container grows in proportion: the picture grows with it, touching
  // the container on the same side.
  shown.container.setFixedSize(container * 2);
  QVERIFY(shown.show(UYVY, frame.width(), frame.height(), pattern));
  const QSize grown = shown.preview->size();
  QVERIFY2(grown.width() >= 2 * fitted.width() && grown.height() >= 2 * fitted.height(),
           qPrintable(QString("%1 x %2").arg(grown.width()).arg(grown.height())));
  QVERIFY(fitted.width() == container.width() ? grown.width() == 2 * container.width()
                                              : grown.height() == 2 * container.height());
}

void TestVideoGlPreview::softwareRenderer_data() {
  QTest::addColumn<QString>("renderer");
  QTest::addColumn<bool>("software");
  QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
  QTest::newRow("softpipe") << "softpipe" << true;
  QTest::newRow("a GPU") << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)" << false;
  QTest::newRow("unknown") << "" << false;
}

// Which renderers pace the preview to 30 frames a second and say so.
void TestVideoGlPreview::softwareRenderer() {
  QFETCH(QString, renderer);
  QFETCH(bool, software);
  QCOMPARE(VideoGlPreview::isSoftwareRenderer(renderer), software);
  const QString tip = VideoGlPreview::softwareRendererTip(renderer);
  QCOMPARE(tip.isEmpty(), !software);
  if (software)
    QVERIFY2(tip.contains(renderer) && tip.contains("at most 30 frames a second"), qPrintable(tip));
}

// The widget on this display paces itself as its renderer asks, and the
// pointer over the picture shows its tooltip.
void TestVideoGlPreview::thisDisplaysRenderer() {
  Shown shown(QSize(320, 180));
  QVERIFY(shown.ready());
  QVERIFY(shown.show(UYVY, 320, 180, greyFrame(320, 180, 128)));
  const QString here = shown.preview->renderer();
  QVERIFY(!here.isEmpty());
  QCOMPARE(shown.preview->frameIntervalMs(), VideoGlPreview::isSoftwareRenderer(here) ? 34 : 10);
  const QString tip = VideoGlPreview::softwareRendererTip(here);
  QCOMPARE(shown.preview->toolTip(), tip);
  if (tip.isEmpty())
    return;
  shown.container.activateWindow(); // tooltips show in the active window
  QVERIFY(QTest::qWaitForWindowActive(&shown.container, 30000));
  QCursor::setPos(shown.preview->mapToGlobal(shown.preview->rect().center()));
  QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), tip, 30000);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  expectLuminance = argc > 1 && QByteArray(argv[1]) == "luminance";
  TestVideoGlPreview test;
  return QTest::qExec(&test, QStringList{argv[0]});
}

#include "tst_videoglpreview.moc"
