// The test picture: every frame of a loop differs, and the frame counter reads
// back at every size, also after the small errors compression leaves.
#include "patternrenderer.h"

#include <QCryptographicHash>
#include <QSet>
#include <QtTest>

#include <random>
#include <vector>

using namespace tavo::source;

// Draws frames with PatternRenderer into packed buffers of two bytes per pixel, luma in the odd
// bytes, and reads the frame counter back with readPatternCounter(). The render() helper gives
// most tests a tightly packed frame, while the padding test calls the renderer itself to use a
// wider stride. The remaining tests compare whole buffers to prove that frames and sources differ,
// and feed the reader input it must answer with -1.
class SourcePatternTest : public QObject {
  Q_OBJECT
private slots:
  void counterReadsBack_data();
  void counterReadsBack();
  void framesDiffer();
  void sourcesDiffer();
  void strideLeavesPaddingAlone();
  void unreadableFrames();
};

namespace {
// The stride is exactly two bytes per pixel, so rows follow each other without padding and callers
// must hand the reader width * 2 as well.
std::vector<uint8_t> render(const PatternRenderer& renderer, int64_t frame) {
  std::vector<uint8_t> data(size_t(renderer.width()) * renderer.height() * 2);
  renderer.render(frame, data.data(), renderer.width() * 2);
  return data;
}
} // namespace

void SourcePatternTest::counterReadsBack_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<qint64>("frame");
  QTest::addColumn<int>("noise"); // +- luma error, as compression leaves

  QTest::newRow("1080p 0") << 1920 << 1080 << qint64(0) << 0;
  QTest::newRow("1080p all digits") << 1920 << 1080 << qint64(123456) << 0;
  QTest::newRow("1080p eights") << 1920 << 1080 << qint64(888888) << 0;
  QTest::newRow("1080p wraps") << 1920 << 1080 << qint64(1000007) << 0;
  QTest::newRow("1080p noisy") << 1920 << 1080 << qint64(907153) << 40;
  QTest::newRow("smallest") << 96 << 54 << qint64(424242) << 0;
  QTest::newRow("smallest noisy") << 96 << 54 << qint64(31) << 40;
  QTest::newRow("320x180") << 320 << 180 << qint64(99999) << 20;
  QTest::newRow("narrow tall") << 96 << 1080 << qint64(765432) << 20;
  QTest::newRow("wide flat") << 7680 << 54 << qint64(10101) << 0;
  QTest::newRow("4k") << 3840 << 2160 << qint64(500) << 20;
}

void SourcePatternTest::counterReadsBack() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(qint64, frame);
  QFETCH(int, noise);
  const PatternRenderer renderer(width, height);
  std::vector<uint8_t> data = render(renderer, frame);
  if (noise > 0) {
    // The fixed seed gives the same errors on every run, so a failing row can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> error(-noise, noise);
    // Starts at byte 1 and steps by 2 to disturb luma only. The sum is clamped before the cast:
    // 235 + 40 is 275 and becomes 255, where the cast alone would wrap it to 19, turning bright
    // into dark.
    for (size_t i = 1; i < data.size(); i += 2)
      data[i] = uint8_t(std::clamp(int(data[i]) + error(random), 0, 255));
  }
  // The counter holds only the frame number modulo kCounterModulo, so larger frame numbers are
  // expected back reduced.
  QCOMPARE(readPatternCounter(data.data(), width, height, width * 2), frame % kCounterModulo);
}

// A loop of pre-encoded frames must not hold two equal frames, or compression
// and the receivers' checks would see a still picture.
void SourcePatternTest::framesDiffer() {
  const PatternRenderer renderer(320, 180);
  QSet<QByteArray> seen;
  const int frames = 300;
  for (int i = 0; i < frames; ++i) {
    const std::vector<uint8_t> data = render(renderer, i);
    // fromRawData() does not copy, which is fine here because the hash is finished before data
    // goes out of scope. The set then keeps a 20-byte digest per frame instead of 115200 bytes.
    seen.insert(QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), int(data.size())),
        QCryptographicHash::Sha1));
  }
  QCOMPARE(seen.size(), frames);

  // Also outside the counter: the picture itself moves from frame to frame.
  const std::vector<uint8_t> a = render(renderer, 10), b = render(renderer, 11);
  // The top 60 of 180 rows, 38400 bytes. This proves movement of the picture only as long as the
  // counter is drawn below these rows.
  const size_t firstRows = size_t(320) * 2 * 60;
  QVERIFY(!std::equal(a.begin(), a.begin() + firstRows, b.begin()));
}

void SourcePatternTest::sourcesDiffer() {
  // Same size and same frame number, so only the third constructor argument can make the two
  // pictures differ.
  const std::vector<uint8_t> a = render(PatternRenderer(320, 180, 0), 5);
  const std::vector<uint8_t> b = render(PatternRenderer(320, 180, 1), 5);
  QVERIFY(a != b);
  QCOMPARE(readPatternCounter(b.data(), 320, 180, 640), qint64(5));
}

void SourcePatternTest::strideLeavesPaddingAlone() {
  // 400 bytes of picture and 64 of padding make a stride of 464.
  const int width = 200, height = 100, stride = width * 2 + 64;
  // The fill value marks the padding: a write past byte 399 of a row shows up as a changed byte.
  std::vector<uint8_t> data(size_t(stride) * height, 0xa5);
  PatternRenderer(width, height).render(4321, data.data(), stride);
  for (int y = 0; y < height; ++y)
    for (int x = width * 2; x < stride; ++x)
      QCOMPARE(int(data[size_t(y) * stride + x]), 0xa5);
  QCOMPARE(readPatternCounter(data.data(), width, height, stride), qint64(4321));
}

void SourcePatternTest::unreadableFrames() {
  // Each buffer is one uniform value, so there is no contrast from which digits could be read.
  std::vector<uint8_t> black(size_t(320) * 180 * 2, 16);
  QCOMPARE(readPatternCounter(black.data(), 320, 180, 640), qint64(-1));
  std::vector<uint8_t> white(black.size(), 235);
  QCOMPARE(readPatternCounter(white.data(), 320, 180, 640), qint64(-1));
  QCOMPARE(readPatternCounter(nullptr, 320, 180, 640), qint64(-1));
  // A stride of 100 is shorter than the 640 bytes a row of 320 pixels needs, so the reader must
  // refuse it.
  QCOMPARE(readPatternCounter(black.data(), 320, 180, 100), qint64(-1));
}

QTEST_APPLESS_MAIN(SourcePatternTest)
#include "source_pattern_test.moc"
