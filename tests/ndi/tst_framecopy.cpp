// The preview's frame copy: rows without padding whatever the stride, as many
// bytes per pixel as the format has.
#include "ndi/framecopy.h"

#include "tavo_ndi.h"

#include <QtTest>
#include <memory>
#include <vector>

// Checks bytesPerPixel and copyPackedFrame on small frames built in memory. Each test slot runs
// once per row of its _data table: one set of rows must come back packed byte for byte, the other
// must yield a null pointer.
class TestFrameCopy : public QObject {
  Q_OBJECT

private slots:
  void copies_data();
  void copies();
  void refused_data();
  void refused();
};

void TestFrameCopy::copies_data() {
  QTest::addColumn<int>("fourCC");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("stride"); // 0: packed
  QTest::addColumn<int>("bpp");
  const int uyvy = NDIlib_FourCC_video_type_UYVY;
  const int bgra = NDIlib_FourCC_video_type_BGRA;
  QTest::newRow("UYVY packed") << uyvy << 6 << 3 << 12 << 2;
  QTest::newRow("UYVY stride 0 means packed") << uyvy << 6 << 3 << 0 << 2;
  QTest::newRow("UYVY padded rows") << uyvy << 6 << 3 << 32 << 2;
  QTest::newRow("BGRA packed") << bgra << 5 << 4 << 20 << 4;
  QTest::newRow("BGRA padded rows") << bgra << 5 << 4 << 64 << 4;
}

void TestFrameCopy::copies() {
  QFETCH(int, fourCC);
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(int, stride);
  QFETCH(int, bpp);
  // Checked first because rowBytes, and with it the whole expected layout, is built from the
  // table's bpp.
  QCOMPARE(bytesPerPixel(fourCC), bpp);
  // Each byte tells its row and column; the padding is 0xEE.
  const int rowBytes = width * bpp;
  // Only the test's own buffer uses this resolved stride; the copy below gets the raw 0 and has to
  // work out the packed row length itself.
  const int sourceStride = stride ? stride : rowBytes;
  std::vector<uint8_t> frame(size_t(sourceStride) * height, 0xEE);
  // Values peak at 3 * 64 + 19 = 211 (BGRA, 5x4), below 0xEE = 238, so a padding byte that slips
  // into the copy cannot match. A larger size in the table could wrap uint8_t or reach 238.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < rowBytes; ++x)
      frame[size_t(y) * sourceStride + x] = uint8_t(y * 64 + x);

  // The array form of unique_ptr takes ownership and frees the copy with delete[], also when a
  // check returns early.
  std::unique_ptr<uint8_t[]> copy(copyPackedFrame(frame.data(), stride, fourCC, width, height));
  QVERIFY(copy);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < rowBytes; ++x)
      QVERIFY2(copy[size_t(y) * rowBytes + x] == uint8_t(y * 64 + x),
               qPrintable(QString("row %1 byte %2").arg(y).arg(x)));
}

void TestFrameCopy::refused_data() {
  QTest::addColumn<int>("fourCC");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("stride");
  QTest::addColumn<bool>("withData");
  // Each row breaks one condition: the UYVY rows keep a valid stride of 4 * 2 = 8, while BGRA
  // needs 4 * 4 = 16 and gets 8.
  QTest::newRow("planar format") << int(NDIlib_FourCC_video_type_NV12) << 4 << 4 << 4 << true;
  QTest::newRow("no data") << int(NDIlib_FourCC_video_type_UYVY) << 4 << 4 << 8 << false;
  QTest::newRow("no pixels") << int(NDIlib_FourCC_video_type_UYVY) << 0 << 4 << 8 << true;
  QTest::newRow("stride shorter than a row") << int(NDIlib_FourCC_video_type_BGRA) << 4 << 4 << 8 << true;
}

void TestFrameCopy::refused() {
  QFETCH(int, fourCC);
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(int, stride);
  QFETCH(bool, withData);
  // Large enough for every row of the table, even if a copy were wrongly made.
  std::vector<uint8_t> frame(256, 1);
  std::unique_ptr<uint8_t[]> copy(
      copyPackedFrame(withData ? frame.data() : nullptr, stride, fourCC, width, height));
  QVERIFY(!copy);
}

QTEST_GUILESS_MAIN(TestFrameCopy)
#include "tst_framecopy.moc"
