// The preview widget on a real X display with Mesa's OpenGL: the picture read
// back from its framebuffer, the release of every frame copy, the fitting.
// Run with the argument "luminance" where the context offers no GL_RED
// textures, to check that the fallback draws the same picture.
#include "framealloc.h" // replaces operator new[]/delete[]: include in this file only
#include "framepattern.h"

#include "preview/videoglpreview.h"

#include <QOpenGLContext>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

bool expectLuminance = false;

constexpr int UYVY = NDIlib_FourCC_video_type_UYVY;
constexpr int BGRA = NDIlib_FourCC_video_type_BGRA;

int bytesPerPixel(int type) {
  return type == BGRA ? 4 : 2;
}

// A frame copy as the receivers make it, with the test pattern.
uint8_t* patternFrame(int type, int width, int height, int& slot) {
  uint8_t* frame = framealloc::newFrame(size_t(width) * height * bytesPerPixel(type), slot);
  if (type == BGRA)
    framepattern::fillBgra(frame, width, height);
  else
    framepattern::fillUyvy(frame, width, height);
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
};

} // namespace

class TestVideoGlPreview : public QObject {
  Q_OBJECT

private slots:
  void cleanup() { framealloc::reset(); }

  void contextHasExpectedTextures();
  void colourBars_data();
  void colourBars();
  void devicePixelsAreDrawnOneToOne();
  void everyFrameIsReleasedOnce_data();
  void everyFrameIsReleasedOnce();
  void releasedWithTheWidget();
  void fitting_data();
  void fitting();
};

void TestVideoGlPreview::contextHasExpectedTextures() {
  Shown shown(QSize(320, 180));
  QVERIFY(shown.ready());
  QTRY_VERIFY_WITH_TIMEOUT(shown.preview->isValid(), 30000);
  const QOpenGLContext* context = shown.preview->context();
  const bool red =
      context->format().version() >= qMakePair(3, 0) || context->hasExtension("GL_ARB_texture_rg");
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
  QSignalSpy painted(shown.preview, &VideoGlPreview::finishedToRenderPixmap);

  int slot;
  shown.preview->setFrame(0, type, frame.width(), frame.height(),
                          patternFrame(type, frame.width(), frame.height(), slot));
  QCOMPARE(shown.preview->size(), fitted);

  const QImage image = shown.preview->grabFramebuffer();
  QCOMPARE(framealloc::releaseCount(slot), 1);
  QVERIFY(painted.count() >= 1);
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
  int slot;
  uint8_t* frame = framealloc::newFrame(size_t(w) * h * 2, slot);
  for (int i = 0; i < w * h; i += 2) {
    frame[2 * i] = frame[2 * i + 2] = 128;
    frame[2 * i + 1] = 16;
    frame[2 * i + 3] = 235;
  }
  shown.preview->setFrame(0, UYVY, w, h, frame);
  const QImage image = shown.preview->grabFramebuffer();
  QCOMPARE(image.size(), QSize(w, h));
  for (int x = w / 2 - 8; x < w / 2 + 8; ++x) {
    const int grey = qGray(image.pixel(x, h / 2));
    QVERIFY2(x % 2 ? grey > 240 : grey < 10, qPrintable(QString("column %1: %2").arg(x).arg(grey)));
  }
}

namespace {

enum Scenario { NoSource, OtherSource, AlreadyPending, Drawn, TooNarrow, UnknownFormat, ZeroSize };

} // namespace

void TestVideoGlPreview::everyFrameIsReleasedOnce_data() {
  QTest::addColumn<int>("scenario");
  QTest::addColumn<bool>("keptUntilPaint");
  QTest::newRow("no preview source") << int(NoSource) << false;
  QTest::newRow("another source") << int(OtherSource) << false;
  QTest::newRow("one already pending") << int(AlreadyPending) << false;
  QTest::newRow("drawn") << int(Drawn) << true;
  QTest::newRow("widget narrower than 11 pixels") << int(TooNarrow) << true;
  QTest::newRow("unknown format") << int(UnknownFormat) << true;
  QTest::newRow("no pixels") << int(ZeroSize) << true;
}

void TestVideoGlPreview::everyFrameIsReleasedOnce() {
  QFETCH(int, scenario);
  QFETCH(bool, keptUntilPaint);
  // 10 x 5 is what a 1920 x 1080 frame fits into in a 10 pixels wide container.
  Shown shown(scenario == TooNarrow ? QSize(10, 100) : QSize(320, 240));
  QVERIFY(shown.ready());
  // A first frame of the size fits the widget (a resize paints at once).
  int first = -1, slot;
  shown.preview->setFrame(0, UYVY, 1920, 1080, patternFrame(UYVY, 1920, 1080, slot));
  shown.preview->grabFramebuffer();
  QCOMPARE(framealloc::releaseCount(slot), 1);
  shown.preview->setPreviewSource(scenario == NoSource ? -1 : 0);
  QSignalSpy painted(shown.preview, &VideoGlPreview::finishedToRenderPixmap);

  if (scenario == AlreadyPending)
    shown.preview->setFrame(0, UYVY, 1920, 1080, patternFrame(UYVY, 1920, 1080, first));
  const int type = scenario == UnknownFormat ? int(NDIlib_FourCC_video_type_NV12) : UYVY;
  const int height = scenario == ZeroSize ? 0 : 1080;
  uint8_t* frame = framealloc::newFrame(size_t(1920) * 1080 * 2, slot);
  shown.preview->setFrame(scenario == OtherSource ? 1 : 0, type, 1920, height, frame);
  QCOMPARE(framealloc::releaseCount(slot), keptUntilPaint ? 0 : 1);
  if (scenario == TooNarrow)
    QCOMPARE(shown.preview->width(), 10);

  shown.preview->grabFramebuffer();
  QVERIFY(painted.count() >= 1);
  shown.preview->grabFramebuffer(); // a second paint releases nothing more
  QCOMPARE(framealloc::releaseCount(slot), 1);
  if (first >= 0)
    QCOMPARE(framealloc::releaseCount(first), 1);
}

void TestVideoGlPreview::releasedWithTheWidget() {
  int slot;
  {
    QWidget container;
    container.resize(320, 240);
    auto* preview = new VideoGlPreview(&container);
    preview->setPreviewSource(2);
    preview->setFrame(2, UYVY, 64, 36, patternFrame(UYVY, 64, 36, slot));
    QCOMPARE(framealloc::releaseCount(slot), 0);
  }
  QCOMPARE(framealloc::releaseCount(slot), 1);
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
  int slot;
  shown.preview->setFrame(0, UYVY, frame.width(), frame.height(),
                          patternFrame(UYVY, frame.width(), frame.height(), slot));
  QCOMPARE(shown.preview->minimumSize(), fitted);
  QCOMPARE(shown.preview->maximumSize(), fitted);
  QCOMPARE(shown.preview->size(), fitted);

  // The container grows in proportion: the picture grows with it, touching
  // the container on the same side.
  shown.preview->grabFramebuffer();
  shown.container.setFixedSize(container * 2);
  shown.preview->setFrame(0, UYVY, frame.width(), frame.height(),
                          patternFrame(UYVY, frame.width(), frame.height(), slot));
  const QSize grown = shown.preview->size();
  QVERIFY2(grown.width() >= 2 * fitted.width() && grown.height() >= 2 * fitted.height(),
           qPrintable(QString("%1 x %2").arg(grown.width()).arg(grown.height())));
  QVERIFY(fitted.width() == container.width() ? grown.width() == 2 * container.width()
                                              : grown.height() == 2 * container.height());
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  expectLuminance = argc > 1 && QByteArray(argv[1]) == "luminance";
  TestVideoGlPreview test;
  return QTest::qExec(&test, QStringList{argv[0]});
}

#include "tst_videoglpreview.moc"
