// Pure functions of the stream code: the planes of every FourCC, packing a
// frame with padded lines, and colour conversion of received frames.
#include "framelayout.h"
#include "framepool.h"
#include "pixelconvert.h"
#include "speedhqdecoder.h"
#include "speedhqencoder.h"
#include "tavo_ndi.h"
#include "uyvypack.h"
#include "wireformat.h"

#include <QtTest>

#include <cstring>
#include <vector>

namespace {

using namespace tavo::builtin;

// Reference colours of BT.709 at limited range.
struct Colour {
  // Y, U and V are limited range: luma runs from 16 to 235 and 128 is neutral chroma. The r, g, b
  // below give the same colour at full range, 0 to 255.
  int y, u, v;
  int r, g, b;
};
const Colour kWhite{235, 128, 128, 255, 255, 255};
const Colour kBlack{16, 128, 128, 0, 0, 0};
const Colour kRed{63, 102, 240, 255, 0, 0};
const Colour kBlue{32, 240, 118, 0, 0, 255};

// A packed frame of one colour in any FourCC; alpha 255 where there is alpha.
std::vector<uint8_t> uniformFrame(uint32_t fourcc, int w, int h, const Colour& c) {
  // The size comes from the wire format, so a FourCC whose planes are filled differently below
  // from what rawFrameSize counts would leave zero bytes or run past the end.
  std::vector<uint8_t> f(size_t(wire::rawFrameSize(fourcc, w, h)));
  const size_t px = size_t(w) * size_t(h);
  // Writes 16-bit little-endian samples with the 8-bit value in the high byte: 235 becomes the
  // bytes 00 EB, which read as 0xEB00.
  auto fill16 = [](uint8_t* p, size_t count, int value) {
    for (size_t i = 0; i < count; ++i) {
      p[2 * i] = 0;
      p[2 * i + 1] = uint8_t(value);
    }
  };
  switch (fourcc) {
  case NDIlib_FourCC_video_type_UYVY:
  case NDIlib_FourCC_video_type_UYVA:
    // Four bytes U Y V Y describe two pixels, hence px / 2 groups: an 8x4 picture has 32 pixels,
    // 16 groups and 64 bytes.
    for (size_t i = 0; i < px / 2; ++i) {
      f[4 * i] = uint8_t(c.u);
      f[4 * i + 1] = f[4 * i + 3] = uint8_t(c.y);
      f[4 * i + 2] = uint8_t(c.v);
    }
    // UYVA appends a plane of one alpha byte per pixel after the packed picture, from byte 64 on
    // for 8x4.
    if (fourcc == NDIlib_FourCC_video_type_UYVA)
      std::fill(f.begin() + long(px * 2), f.end(), 255);
    break;
  case NDIlib_FourCC_video_type_P216:
  case NDIlib_FourCC_video_type_PA16:
    fill16(f.data(), px, c.y);
    // After px * 2 bytes of luma comes one plane of interleaved U and V. Each pixel pair takes 4
    // bytes there, 2 for U and 2 for V.
    for (size_t i = 0; i < px / 2; ++i) {
      fill16(f.data() + px * 2 + 4 * i, 1, c.u);
      fill16(f.data() + px * 2 + 4 * i + 2, 1, c.v);
    }
    // Alpha follows luma and chroma, which take px * 2 bytes each. Opaque is written as 0xFF00
    // here, not 0xFFFF, and the conversion still has to give 255.
    if (fourcc == NDIlib_FourCC_video_type_PA16)
      fill16(f.data() + px * 4, px, 255);
    break;
  case NDIlib_FourCC_video_type_I420:
  case NDIlib_FourCC_video_type_YV12: {
    // Both formats have the same three planes and differ only in which chroma plane comes first.
    // For 8x4, luma fills bytes 0 to 31, the first chroma plane 32 to 39 and the second 40 to 47.
    const bool uFirst = fourcc == NDIlib_FourCC_video_type_I420;
    std::fill(f.begin(), f.begin() + long(px), uint8_t(c.y));
    std::fill(f.begin() + long(px), f.begin() + long(px * 5 / 4), uint8_t(uFirst ? c.u : c.v));
    std::fill(f.begin() + long(px * 5 / 4), f.end(), uint8_t(uFirst ? c.v : c.u));
    break;
  }
  case NDIlib_FourCC_video_type_NV12:
    std::fill(f.begin(), f.begin() + long(px), uint8_t(c.y));
    // One chroma plane at half resolution both ways, U and V alternating, takes the rest of the
    // buffer.
    for (size_t i = px; i < f.size(); i += 2) {
      f[i] = uint8_t(c.u);
      f[i + 1] = uint8_t(c.v);
    }
    break;
  default: { // 8-bit RGB with alpha or padding last
    // Green and the fourth byte keep their place in all four orders; only red and blue swap.
    const bool redFirst = fourcc == NDIlib_FourCC_video_type_RGBA || fourcc == NDIlib_FourCC_video_type_RGBX;
    for (size_t i = 0; i < px; ++i) {
      f[4 * i] = uint8_t(redFirst ? c.r : c.b);
      f[4 * i + 1] = uint8_t(c.g);
      f[4 * i + 2] = uint8_t(redFirst ? c.b : c.r);
      f[4 * i + 3] = 255;
    }
  }
  }
  return f;
}

} // namespace

// Needed for addColumn and QFETCH to carry a Colour. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace and after the complete type.
Q_DECLARE_METATYPE(Colour)

class StreamFormatTests : public QObject {
  Q_OBJECT

private slots:
  // Qt Test runs the private slots as tests and calls the slot with the same name plus _data first
  // to get the rows. Renaming one of a pair without the other cuts the test off from its rows.
  void delivered_data();
  void delivered();
  void convert_data();
  void convert();
  void packPaddedLines_data();
  void packPaddedLines();
  void uyvyPlanesRoundTrip_data();
  void uyvyPlanesRoundTrip();
  void speedHqAnySize_data();
  void speedHqAnySize();
  void secondFreeAfterReuse();
};

void StreamFormatTests::delivered_data() {
  QTest::addColumn<int>("colorFormat");
  QTest::addColumn<uint>("source");
  QTest::addColumn<uint>("expected");
  // The columns are declared uint and Qt Test insists that each streamed value has exactly the
  // column's type, so the enum constants are converted once here.
  const uint uyvy = NDIlib_FourCC_video_type_UYVY, bgra = NDIlib_FourCC_video_type_BGRA,
             bgrx = NDIlib_FourCC_video_type_BGRX, rgba = NDIlib_FourCC_video_type_RGBA,
             nv12 = NDIlib_FourCC_video_type_NV12, pa16 = NDIlib_FourCC_video_type_PA16;
  QTest::newRow("UYVY_BGRA keeps UYVY") << int(NDIlib_recv_color_format_UYVY_BGRA) << uyvy << uyvy;
  QTest::newRow("UYVY_BGRA turns NV12 into UYVY") << int(NDIlib_recv_color_format_UYVY_BGRA) << nv12 << uyvy;
  // BGRX has padding where BGRA has alpha, so nothing is lost by going to UYVY. The two rows after
  // this one have alpha to keep and get a four-channel format instead.
  QTest::newRow("UYVY_BGRA turns BGRX into UYVY") << int(NDIlib_recv_color_format_UYVY_BGRA) << bgrx << uyvy;
  QTest::newRow("UYVY_BGRA gives alpha as BGRA") << int(NDIlib_recv_color_format_UYVY_BGRA) << pa16 << bgra;
  // The source already has alpha in four channels, but the receiver asked for red first, so the
  // byte order still has to change.
  QTest::newRow("UYVY_RGBA gives alpha as RGBA") << int(NDIlib_recv_color_format_UYVY_RGBA) << bgra << rgba;
  QTest::newRow("BGRX_BGRA turns UYVY into BGRX") << int(NDIlib_recv_color_format_BGRX_BGRA) << uyvy << bgrx;
  QTest::newRow("fastest keeps what is sent") << int(NDIlib_recv_color_format_fastest) << nv12 << nv12;
}

void StreamFormatTests::delivered() {
  QFETCH(int, colorFormat);
  QFETCH(uint, source);
  QFETCH(uint, expected);
  QCOMPARE(uint(deliveredFourCC(colorFormat, source)), expected);
}

void StreamFormatTests::convert_data() {
  QTest::addColumn<uint>("source");
  QTest::addColumn<Colour>("colour");
  // Crossing 11 formats with 4 colours gives 44 rows, named like "NV12 red", so a failure names
  // both the layout and the colour.
  const struct {
    const char* name;
    uint32_t fourcc;
  } sources[] = {{"UYVY", NDIlib_FourCC_video_type_UYVY}, {"UYVA", NDIlib_FourCC_video_type_UYVA},
                 {"P216", NDIlib_FourCC_video_type_P216}, {"PA16", NDIlib_FourCC_video_type_PA16},
                 {"I420", NDIlib_FourCC_video_type_I420}, {"YV12", NDIlib_FourCC_video_type_YV12},
                 {"NV12", NDIlib_FourCC_video_type_NV12}, {"BGRA", NDIlib_FourCC_video_type_BGRA},
                 {"BGRX", NDIlib_FourCC_video_type_BGRX}, {"RGBA", NDIlib_FourCC_video_type_RGBA},
                 {"RGBX", NDIlib_FourCC_video_type_RGBX}};
  const struct {
    const char* name;
    Colour colour;
  } colours[] = {{"white", kWhite}, {"black", kBlack}, {"red", kRed}, {"blue", kBlue}};
  for (const auto& s : sources)
    for (const auto& c : colours)
      QTest::addRow("%s %s", s.name, c.name) << uint(s.fourcc) << c.colour;
}

// Every source reaches UYVY and BGRA with the reference values.
void StreamFormatTests::convert() {
  QFETCH(uint, source);
  QFETCH(Colour, colour);
  // Both dimensions are even, so the formats with halved chroma have whole samples for every
  // pixel. The tolerance of 2 levels leaves room for rounding between YUV and RGB.
  const int w = 8, h = 4, tolerance = 2;
  const std::vector<uint8_t> in = uniformFrame(source, w, h, colour);
  std::vector<uint8_t> uyvy(size_t(w * h * 2)), bgra(size_t(w * h * 4));
  // The rows include UYVY to UYVY and BGRA to BGRA, so convertFrame has to accept equal source and
  // target formats as well.
  QVERIFY(convertFrame(source, in.data(), w, h, NDIlib_FourCC_video_type_UYVY, uyvy.data()));
  QVERIFY(convertFrame(source, in.data(), w, h, NDIlib_FourCC_video_type_BGRA, bgra.data()));
  for (size_t i = 0; i < uyvy.size(); i += 4) {
    // The bytes are promoted to int before the subtraction, so a result below the reference gives
    // a negative difference and not a wrapped one.
    QVERIFY2(std::abs(uyvy[i] - colour.u) <= tolerance, qPrintable(QString::number(uyvy[i])));
    QVERIFY2(std::abs(uyvy[i + 1] - colour.y) <= tolerance, qPrintable(QString::number(uyvy[i + 1])));
    QVERIFY2(std::abs(uyvy[i + 2] - colour.v) <= tolerance, qPrintable(QString::number(uyvy[i + 2])));
  }
  for (size_t i = 0; i < bgra.size(); i += 4) {
    QVERIFY2(std::abs(bgra[i] - colour.b) <= tolerance, qPrintable(QString::number(bgra[i])));
    QVERIFY2(std::abs(bgra[i + 1] - colour.g) <= tolerance, qPrintable(QString::number(bgra[i + 1])));
    QVERIFY2(std::abs(bgra[i + 2] - colour.r) <= tolerance, qPrintable(QString::number(bgra[i + 2])));
    // Alpha is compared exactly: sources without alpha have to come out opaque, and the 0xFF00 of
    // PA16 has to become 255.
    QCOMPARE(int(bgra[i + 3]), 255);
  }
}

void StreamFormatTests::packPaddedLines_data() {
  QTest::addColumn<uint>("fourcc");
  QTest::newRow("UYVY") << uint(NDIlib_FourCC_video_type_UYVY);
  QTest::newRow("UYVA") << uint(NDIlib_FourCC_video_type_UYVA);
  QTest::newRow("PA16") << uint(NDIlib_FourCC_video_type_PA16);
  QTest::newRow("I420") << uint(NDIlib_FourCC_video_type_I420);
  QTest::newRow("NV12") << uint(NDIlib_FourCC_video_type_NV12);
  QTest::newRow("BGRA") << uint(NDIlib_FourCC_video_type_BGRA);
}

// A frame with padded lines packs to the same bytes as the unpadded one.
void StreamFormatTests::packPaddedLines() {
  QFETCH(uint, fourcc);
  const int w = 16, h = 6;
  // A stride of 0 asks for lines without padding. A planeCount of 0 would mean that the layout was
  // refused, as the last check of this test expects.
  const FrameLayout tight = frameLayout(fourcc, w, h, 0);
  QVERIFY(tight.planeCount > 0);
  const size_t lumaRow = tight.planes[0].rowBytes;
  // The given stride is in bytes and twice the first plane's row: a UYVY row of 16 pixels is 32
  // bytes, so its lines start 64 bytes apart.
  const FrameLayout padded = frameLayout(fourcc, w, h, int(lumaRow * 2));
  QCOMPARE(padded.planeCount, tight.planeCount);
  // Ties two size calculations together: the bytes announced for a raw frame must equal those the
  // unpadded layout spans, 16 * 6 * 2 = 192 for UYVY.
  QCOMPARE(size_t(wire::rawFrameSize(fourcc, w, h)), layoutSpan(tight));

  // Number each picture byte by its plane, row and column; padding is 0xEE.
  std::vector<uint8_t> in(layoutSpan(padded), 0xee), expected;
  // Walking plane by plane, row by row also builds the expected result, because that is the order
  // in which packFrame has to write.
  for (int p = 0; p < padded.planeCount; ++p) {
    const Plane& plane = padded.planes[p];
    for (int y = 0; y < plane.rows; ++y)
      for (size_t x = 0; x < plane.rowBytes; ++x) {
        // The factors keep neighbouring rows and planes apart: plane 1, row 2, column 3 gives 71 +
        // 26 + 3 = 100. Larger sums wrap at 256.
        const uint8_t value = uint8_t(p * 71 + y * 13 + int(x));
        in[plane.offset + size_t(y) * plane.stride + x] = value;
        expected.push_back(value);
      }
  }
  std::vector<uint8_t> out(expected.size());
  packFrame(in.data(), padded, out.data());
  QCOMPARE(out, expected);
  // Only the first plane is held to the stride that was passed in; the strides of the others are
  // left to frameLayout.
  QCOMPARE(padded.planes[0].stride, lumaRow * 2);
  QCOMPARE(frameLayout(fourcc, w, h, int(lumaRow) - 1).planeCount, 0); // lines shorter than the picture
}

void StreamFormatTests::uyvyPlanesRoundTrip_data() {
  QTest::addColumn<int>("xres");
  // The widths cover a block loop and its remainder: 6 never fills a block of 16, 16 is exactly
  // one, and 50 is three blocks with one pair left over.
  QTest::newRow("pairs only") << 6;
  QTest::newRow("one block of 16") << 16;
  QTest::newRow("blocks and pairs") << 50;
}

// UYVY to planes and back gives the same bytes, and the planes hold the
// samples where the codec expects them.
void StreamFormatTests::uyvyPlanesRoundTrip() {
  QFETCH(int, xres);
  const int yres = 3;
  const size_t stride = size_t(xres) * 2 + 6, planeStride = size_t(xres) + 3;
  std::vector<uint8_t> uyvy(stride * yres, 0xee), y(planeStride * yres), u(planeStride * yres),
      v(planeStride * yres);
  for (int row = 0; row < yres; ++row)
    for (int i = 0; i < xres * 2; ++i)
      uyvy[size_t(row) * stride + size_t(i)] = uint8_t(row * 101 + i);
  // The chroma planes use the luma stride although their rows hold only xres / 2 samples, so the
  // strides must be taken from Planes422 and not derived from the width.
  const Planes422 planes{y.data(), u.data(), v.data(), planeStride, planeStride, planeStride};
  unpackUyvy(uyvy.data(), stride, xres, yres, planes);
  // Bytes 4 to 7 of a line are the second pair's U Y V Y. In row 1 they hold 105, 106, 107 and
  // 108, so u[1] is 105, v[1] is 107 and y[3] is 108.
  QCOMPARE(int(u[planeStride + 1]), (101 + 4) & 0xff); // row 1, second pair
  QCOMPARE(int(y[planeStride + 3]), (101 + 7) & 0xff);
  QCOMPARE(int(v[planeStride + 1]), (101 + 6) & 0xff);
  // Filled with the same 0xEE as the source padding, so comparing whole buffers also shows that
  // packUyvy leaves the 6 bytes after each line alone.
  std::vector<uint8_t> back(uyvy.size(), 0xee);
  packUyvy(planes, xres, yres, back.data(), stride);
  QCOMPARE(back, uyvy);
}

void StreamFormatTests::speedHqAnySize_data() {
  QTest::addColumn<int>("xres");
  QTest::addColumn<int>("yres");
  // Apart from the single pair, the sizes leave remainders against 16x16 macroblocks: 322 is 20 *
  // 16 + 2, 181 is 11 * 16 + 5 and 1080 is 67 * 16 + 8.
  QTest::newRow("one pixel pair") << 2 << 1;
  QTest::newRow("under a macroblock row") << 34 << 20;
  QTest::newRow("odd sizes") << 322 << 181;
  QTest::newRow("1080p") << 1920 << 1080;
}

// Every even width and any height survives the codec, edges included.
void StreamFormatTests::speedHqAnySize() {
  if (!SpeedHqEncoder::available())
    QSKIP("built without SpeedHQ");
  QFETCH(int, xres);
  QFETCH(int, yres);
  // A gentle gradient, which the codec keeps within a few levels.
  std::vector<uint8_t> in(size_t(xres) * size_t(yres) * 2), out(in.size(), 0);
  for (int y = 0; y < yres; ++y)
    for (int x = 0; x < xres * 2; ++x)
      in[size_t(y) * size_t(xres) * 2 + size_t(x)] = uint8_t(x % 2 ? 40 + (x + y) / 8 % 160 : 100 + y % 50);
  SpeedHqEncoder encoder;
  QVERIFY(encoder.encode(in.data(), xres * 2, xres, yres, 60, 1));
  // The packet must not be empty and must stay within the wire format's own limit for this picture
  // size.
  QVERIFY(encoder.size() > 0 && encoder.size() <= wire::maxCompressedSize(xres, yres));
  SpeedHqDecoder decoder;
  // The decoder provides the memory for its input: ask for room, copy the packet there, then call
  // decode with the same size. decode is given no pointer to the packet, so the order matters.
  uint8_t* packet = decoder.packetBuffer(encoder.size());
  QVERIFY(packet);
  std::memcpy(packet, encoder.data(), encoder.size());
  QVERIFY(decoder.decode(encoder.size(), xres, yres, out.data(), xres * 2));
  // The largest single deviation over all bytes is judged, not an average, so one damaged block at
  // an edge is enough to fail.
  int worst = 0;
  for (size_t i = 0; i < in.size(); ++i)
    worst = std::max(worst, std::abs(in[i] - out[i]));
  QVERIFY2(worst <= 8, qPrintable(QString::number(worst)));
}

// A caller frees a frame twice, and between the two frees its block came
// back with the next frame: the second free names the old frame and must
// leave the new one alone.
void StreamFormatTests::secondFreeAfterReuse() {
  tavo::builtin::FramePool pool;
  // The stamps share the frame type and differ only in the number, so that number alone has to
  // tell the two frames apart.
  const tavo::builtin::FrameStamp first{NDIlib_frame_type_video, 1000}, next{NDIlib_frame_type_video, 1001};
  uint8_t* block = pool.acquire(64, first);
  QVERIFY(block);
  // Giving the block back makes it available for the next request of 64 bytes. The test depends on
  // getting the same address again, as the next line checks.
  QVERIFY(pool.release(block, first));
  QCOMPARE(pool.acquire(64, next), block);   // reused at once
  QVERIFY(!pool.release(block, first));      // the second free of the first frame
  QVERIFY(pool.acquire(64, first) != block); // still out: the next frame keeps it
  QVERIFY(pool.release(block, next));
  // The refused free above must not have used up the valid one: the new frame's own stamp releases
  // the block once, and a repeat is refused.
  QVERIFY(!pool.release(block, next));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(StreamFormatTests)
#include "stream_format_tests.moc"
