// Our SpeedHQ 4:2:2 decoder against libavcodec's, frame by frame and pixel
// for pixel, on both its paths (plain C and AVX2): frames of our encoder at
// every quantiser and at odd sizes, of libavcodec's own encoder, and frames
// built bit by bit to reach every code, escapes, extreme coefficients and
// both field layouts; and malformed frames it must refuse.
#include "simdpath.h"
#include "speedhq422decoder.h"
#include "speedhqdecoder.h"
#include "speedhqencoder.h"
#include "speedhqidct.h"
#include "speedhqtables.h"
#include "uyvypack.h"
#include "wireformat.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/avdct.h>
#include <libavutil/frame.h>
}

#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace tavo::builtin;
using Bytes = std::vector<uint8_t>;

// Lets the data tables carry whole frames: addColumn and QFETCH pass values through QVariant,
// which needs the type declared here, at global scope and before its first use.
Q_DECLARE_METATYPE(Bytes)

namespace {

// A UYVY picture with something of everything: flat areas, gradients, noise
// at several strengths and black-white edges (the largest coefficients).
Bytes testPicture(int w, int h, int seed) {
  Bytes p(size_t(w) * size_t(h) * 2);
  // A hash of position and seed rather than a random generator, so the same arguments give the
  // same picture on every run. The top byte is returned, 0 to 255.
  auto noise = [seed](int x, int y) {
    uint32_t v = uint32_t(x) * 0x9e3779b1u ^ uint32_t(y + seed * 7919) * 0x85ebca6bu;
    v ^= v >> 15;
    v *= 0x2c1b3c6du;
    return int(v >> 24);
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Tiles of 24 by 24 pixels cycle through five kinds of content, and the seed shifts which
      // kind comes first. That matters for the small sizes, which hold only a few tiles.
      const int region = (x / 24 + y / 24 + seed) % 5;
      int luma = 0;
      switch (region) {
      case 0:
        // Evaluated as 16 + ((40 * seed) % 200): seed 7 gives 280 % 200 = 80, so a luma of 96.
        luma = 16 + 40 * seed % 200;
        break; // flat
      case 1:
        luma = 16 + (x * 3 + y) % 220;
        break; // gradient
      case 2:
        // The noise is scaled to -16 to 15, so luma stays between 104 and 135.
        luma = 120 + (noise(x, y) - 128) / 8;
        break; // mild noise
      case 3:
        luma = noise(x, y);
        break; // strong noise
      default:
        luma = ((x / 2 + y / 3) % 2) ? 255 : 0;
        break; // hard edges
      }
      uint8_t* px = p.data() + (size_t(y) * size_t(w) + size_t(x)) * 2;
      px[1] = uint8_t(std::min(255, std::max(0, luma)));
      // Even pixels carry U and odd ones V. U is noisy, between 30 and 237, while V is a smooth
      // ramp from 128 to 191 that repeats every 64 rows.
      px[0] = uint8_t(x % 2 ? 128 + (y % 64) : std::min(255, 30 + noise(y, x) / 2 + region * 20)); // U or V
    }
  }
  return p;
}

// libavcodec's decoder: the oracle.
bool libavcodecDecode(const Bytes& packet, int xres, int yres, Bytes& uyvy) {
  // Decoding runs at the coded size; the packing below takes only the top left xres by yres
  // pixels, so padding added to reach the coded size is not compared.
  const wire::CodedSize coded = wire::speedHqCodedSize(xres, yres);
  const AVCodec* codec = avcodec_find_decoder_by_name("speedhq");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = coded.width;
  context->height = coded.height;
  // The decoder picks its chroma format from this tag when it is opened, so it must be set before
  // avcodec_open2(). SHQ2 stands for 4:2:2 without alpha.
  context->codec_tag = MKTAG('S', 'H', 'Q', '2');
  // With frame threading the first receive call could ask for more input instead of returning the
  // picture of this single packet.
  context->thread_count = 1;
  AVPacket* p = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  Bytes padded(packet);
  // libavcodec's bit readers may read past the end of a packet, so it requires this many zero
  // bytes there. The size given below leaves them out.
  padded.resize(packet.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  p->data = padded.data();
  p->size = int(packet.size());
  bool ok = avcodec_open2(context, codec, nullptr) >= 0 && avcodec_send_packet(context, p) >= 0 &&
            avcodec_receive_frame(context, frame) >= 0;
  if (ok) {
    uyvy.assign(size_t(xres) * size_t(yres) * 2, 0);
    // The reference is packed by the plain C routine for either path under test, so a mistake in
    // AVX2 packing shows up as well as one in AVX2 decoding.
    packUyvy(Planes422{frame->data[0], frame->data[1], frame->data[2], size_t(frame->linesize[0]),
                       size_t(frame->linesize[1]), size_t(frame->linesize[2])},
             xres, yres, uyvy.data(), size_t(xres) * 2, SimdPath::Plain);
  }
  av_frame_free(&frame);
  av_packet_free(&p);
  avcodec_free_context(&context);
  return ok;
}

// Ours, with padding of a value that must not matter.
bool ourDecode(SpeedHq422Decoder& decoder, const Bytes& packet, int xres, int yres, Bytes& uyvy) {
  // The caller supplies the decoder, so that a test can run several frames through the same one
  // and see whether state leaks between them.
  Bytes padded(packet);
  padded.resize(packet.size() + SpeedHq422Decoder::kPadding, 0xa5);
  uyvy.assign(size_t(xres) * size_t(yres) * 2, 0);
  const wire::CodedSize coded = wire::speedHqCodedSize(xres, yres);
  return decoder.decode(padded.data(), packet.size(), coded.width, coded.height, xres, yres, uyvy.data(),
                        size_t(xres) * 2);
}
// Makes a fresh decoder for each call, so the result depends on this packet alone.
bool ourDecode(const Bytes& packet, int xres, int yres, SimdPath path, Bytes& uyvy) {
  SpeedHq422Decoder decoder(path);
  return ourDecode(decoder, packet, xres, yres, uyvy);
}

// Plain is always tested; AVX2 joins only where the processor has it, so on other machines the
// tests cover one path.
std::vector<SimdPath> paths() {
  std::vector<SimdPath> all{SimdPath::Plain};
  if (cpuHasAvx2())
    all.push_back(SimdPath::Avx2);
  return all;
}
const char* name(SimdPath path) {
  return path == SimdPath::Avx2 ? "AVX2" : "plain";
}

// Where two pictures first differ, and their PSNR.
QString difference(const Bytes& a, const Bytes& b, int xres) {
  // Both pictures must have the same size and differ somewhere: equal ones would leave first at
  // the end of the data and squares at zero. The callers compare them before asking.
  size_t first = 0;
  while (first < a.size() && a[first] == b[first])
    ++first;
  // One byte off by one in a 64x48 picture of 6144 bytes gives 10 * log10(65025 * 6144), about 86
  // dB; values far below that mean visible damage rather than a rounding difference.
  double squares = 0;
  for (size_t i = 0; i < a.size(); ++i)
    squares += double(a[i] - b[i]) * double(a[i] - b[i]);
  return QString("first difference at row %1, byte %2 (%3 vs %4); PSNR %5 dB")
      .arg(first / (size_t(xres) * 2))
      .arg(first % (size_t(xres) * 2))
      .arg(a[first])
      .arg(b[first])
      .arg(10 * std::log10(255.0 * 255.0 * double(a.size()) / squares), 0, 'f', 1);
}

Bytes encodeOurs(int xres, int yres, int quantiser, int seed) {
  SpeedHqEncoder encoder(quantiser);
  const Bytes picture = testPicture(xres, yres, seed);
  // A failed encode gives an empty frame, which matchesLibavcodec() reports before it tries to
  // decode anything.
  if (!encoder.encode(picture.data(), xres * 2, xres, yres, 60, 1))
    return {};
  // Copied out because the data belongs to the encoder, which ends with this function.
  return Bytes(encoder.data(), encoder.data() + encoder.size());
}

// libavcodec's speedhq encoder with its own rate control (its default aims
// at a low bit rate and so picks coarse quantisers).
Bytes encodeLibavcodec(int xres, int yres, int64_t bitRate) {
  const wire::CodedSize coded = wire::speedHqCodedSize(xres, yres);
  const AVCodec* codec = avcodec_find_encoder_by_name("speedhq");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = coded.width;
  context->height = coded.height;
  context->pix_fmt = AV_PIX_FMT_YUV422P;
  // Together with the bit rate this sets the budget per frame: 200000 bit/s at 25 frames per
  // second leaves 8000 bits, 4 Mbit/s leaves 160000.
  context->time_base = AVRational{1, 25};
  context->bit_rate = bitRate;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // av_frame_get_buffer() sizes the planes from format, width and height, so all three must be set
  // before it is called.
  frame->format = AV_PIX_FMT_YUV422P;
  frame->width = coded.width;
  frame->height = coded.height;
  Bytes out;
  if (avcodec_open2(context, codec, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0) {
    const Bytes picture = testPicture(coded.width, coded.height, 3);
    // The planes may have rows longer than the picture is wide, hence each plane's own linesize.
    unpackUyvy(picture.data(), size_t(coded.width) * 2, coded.width, coded.height,
               Planes422{frame->data[0], frame->data[1], frame->data[2], size_t(frame->linesize[0]),
                         size_t(frame->linesize[1]), size_t(frame->linesize[2])});
    // One frame goes in and one packet is expected straight back. If any step fails, out stays
    // empty and the test that uses it fails.
    if (avcodec_send_frame(context, frame) >= 0 && avcodec_receive_packet(context, packet) >= 0)
      out.assign(packet->data, packet->data + packet->size);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return out;
}

// Writes a SpeedHQ bitstream bit by bit, lowest bit of each byte first.
class BitWriter {
public:
  // Takes a code as a text of '0' and '1' in the order sent. The first character lands in the
  // lowest free bit: "110" at the start of a byte gives the value 3.
  void put(const char* code) {
    for (const char* c = code; *c; ++c)
      bit(*c == '1');
  }
  // Writes 6 in three bits as 0, 1, 1.
  void value(unsigned v, int bits) { // lowest bit first
    for (int i = 0; i < bits; ++i)
      bit((v >> i) & 1);
  }
  // Fills an unfinished last byte with zero bits and moves the buffer out. writeField() therefore
  // uses a new writer for each slice.
  Bytes finish() {
    if (count_)
      bytes_.push_back(uint8_t(pending_));
    pending_ = count_ = 0;
    return std::move(bytes_);
  }

private:
  void bit(bool one) {
    pending_ |= unsigned(one) << count_;
    if (++count_ == 8) {
      bytes_.push_back(uint8_t(pending_));
      pending_ = count_ = 0;
    }
  }
  Bytes bytes_;
  unsigned pending_ = 0;
  int count_ = 0;
};

// run counts the zero coefficients skipped before this one. With escape set, the long form is
// written even where the table has a code; it is also the only form that can carry a level of 0.
struct Level {
  int run, level; // level != 0 for a table code
  bool escape = false;
};
// dcDifference is the step from the decoder's DC prediction, not the DC itself. A default Block is
// a zero step followed directly by the end of block.
struct Block {
  int dcDifference = 0;
  std::vector<Level> levels;
  const char* extraBits = ""; // written before the end of block, as they stand
};
// The blocks of macroblock (row, column): b 0..3 luma, 4..7 Cb, Cr, Cb, Cr.
using BlockSource = std::function<Block(int row, int column, int b)>;

void writeBlock(BitWriter& out, const Block& block, bool chroma) {
  const int d = block.dcDifference;
  int size = 0;
  // Finds the number of bits the magnitude needs: 0 needs none, 5 needs three, 2047 needs eleven.
  while ((1 << size) <= std::abs(d))
    ++size;
  out.put(SpeedHqTables::dcCode(chroma, size));
  // Negative values are shifted into the lower half of the range, so the highest bit tells the
  // sign: in three bits 5 is written as 5 and -5 as -5 + 8 - 1 = 2.
  if (size)
    out.value(unsigned(d > 0 ? d : d + (1 << size) - 1), size);
  for (const Level& l : block.levels) {
    // A pair the table does not hold gives no code and falls through to the escape, so callers
    // need not know the table's limits.
    const char* code = l.escape ? nullptr : SpeedHqTables::acCode(l.run, std::abs(l.level));
    if (code) {
      out.put(code);
      out.value(l.level < 0, 1);
    } else {
      out.put(SpeedHqTables::escapeCode());
      out.value(unsigned(l.run), 6);
      // The level is stored in 12 bits with an offset of 2048: -2048 becomes 0, 0 becomes 2048 and
      // 2047 becomes 4095.
      out.value(unsigned(l.level + 2048), 12);
    }
  }
  out.put(block.extraBits);
  out.put(SpeedHqTables::endOfBlockCode());
}

// One field's four slices: slice s holds macroblock rows s, s + 4, ...
Bytes writeField(int codedWidth, int codedHeight, int lineStep, const BlockSource& source) {
  Bytes field;
  for (int s = 0; s < 4; ++s) {
    BitWriter bits;
    // y counts frame lines, and a macroblock row of one field spans 32 of them when lineStep is 2.
    // For 96 lines in two fields, slices 0 to 2 start at 0, 32 and 64 with one row each; slice 3
    // would start at 96 and stays empty.
    for (int y = s * 16 * lineStep; y < codedHeight; y += 64 * lineStep)
      for (int column = 0; column < codedWidth / 16; ++column)
        for (int b = 0; b < 8; ++b)
          writeBlock(bits, source(y / (16 * lineStep), column, b), b >= 4);
    const Bytes data = bits.finish();
    // The length, lowest byte first, counts its own three bytes, so an empty slice has length 3
    // and nothing smaller is valid.
    const uint32_t length = uint32_t(data.size() + 3);
    field.push_back(uint8_t(length));
    field.push_back(uint8_t(length >> 8));
    field.push_back(uint8_t(length >> 16));
    field.insert(field.end(), data.begin(), data.end());
  }
  return field;
}

void putHeader(Bytes& out, int quality, uint32_t secondField) {
  // One quality byte, then the offset of the second field from the start of the frame in 24 bits,
  // lowest byte first.
  out = {uint8_t(quality), uint8_t(secondField), uint8_t(secondField >> 8), uint8_t(secondField >> 16)};
}

Bytes buildFrame(int codedWidth, int codedHeight, int quality, const BlockSource& source) {
  Bytes frame;
  // An offset of 4 points at the first field itself, right after the header, and so marks a frame
  // with a single field.
  putHeader(frame, quality, 4);
  const Bytes field = writeField(codedWidth, codedHeight, 1, source);
  frame.insert(frame.end(), field.begin(), field.end());
  return frame;
}

Bytes buildTwoFields(int codedWidth, int codedHeight, int quality, const BlockSource& top,
                     const BlockSource& bottom) {
  // Both fields get the full frame height; the lineStep of 2 halves the rows each one writes.
  const Bytes first = writeField(codedWidth, codedHeight, 2, top),
              second = writeField(codedWidth, codedHeight, 2, bottom);
  Bytes frame;
  // The offset is counted from the start of the frame, so it includes the four header bytes.
  putHeader(frame, quality, uint32_t(4 + first.size()));
  frame.insert(frame.end(), first.begin(), first.end());
  frame.insert(frame.end(), second.begin(), second.end());
  return frame;
}

// Every (run, level) of the table with both signs, in turn, packed into
// blocks as far as the runs fit, some blocks with nothing but a DC.
BlockSource everyCode() {
  std::vector<Level> all;
  // The inner loop ends at the first level without a code, so a run that has none adds nothing.
  for (int run = 0; run < 32; ++run)
    for (int level = 1; SpeedHqTables::acCode(run, level); ++level)
      for (int sign : {1, -1})
        all.push_back({run, sign * level});
  // Captures the list by value, because the returned function outlives this one.
  return [all](int row, int column, int b) {
    Block block;
    block.dcDifference = (row * 7 + column * 3 + b) % 9 - 4;
    // Each block starts three entries further on than the one before it, so neighbouring blocks
    // carry different codes.
    size_t at = size_t((row * 64 + column) * 8 + b) * 3 % all.size();
    int position = 0;
    // Blocks take up to 0, 2, 4 or 6 levels by their number, so blocks 0 and 4 hold a DC only.
    for (int n = 0; n < (b % 4) * 2; ++n) {
      const Level& l = all[(at + size_t(n)) % all.size()];
      // position is the index of the last coefficient written, with the DC at 0. From 40, a run of
      // 22 reaches 63 and fits; a run of 23 would leave the block.
      if (position + l.run + 1 > 63)
        break;
      position += l.run + 1;
      block.levels.push_back(l);
    }
    return block;
  };
}

// Escapes at every run, with the extreme levels and zero.
BlockSource escapes() {
  return [](int row, int column, int b) {
    const int levels[] = {2047, -2048, 0, 1, -1, 41, -300};
    Block block;
    block.dcDifference = b % 2 ? 5 : -5;
    // A run of 0 to 62 puts the first coefficient at index 1 to 63, so it stays inside the block.
    const int first = (row * 13 + column * 5 + b) % 63;
    block.levels.push_back({first, levels[(row + column + b) % 7], true});
    // The second run is chosen to land exactly on the last coefficient: with first = 10 the first
    // level sits at 11, and a run of 51 leads to 11 + 52 = 63.
    if (first < 60)
      block.levels.push_back({62 - first - 1, levels[(row + b) % 7], true});
    return block;
  };
}

// Every coefficient at an extreme, and DC differences of the largest size.
BlockSource extremes() {
  return [](int row, int column, int b) {
    Block block;
    block.dcDifference = ((row + column + b) % 2 ? 2047 : -2047);
    // 63 levels with a run of 0 fill each position after the DC, alternating between the two ends
    // of the 12-bit range.
    for (int i = 1; i < 64; ++i)
      block.levels.push_back({0, (i + b) % 2 ? 2047 : -2048, true});
    return block;
  };
}

// Only DC differences: flat blocks stepping up and down, predictors that
// wander far out of the picture's range.
BlockSource dcOnly(int step) {
  return [step](int row, int column, int b) {
    Block block;
    // The steps are -step, 0 and step in turn. They add up in the decoder's prediction, so a large
    // step drives it far from any real pixel value.
    block.dcDifference = ((row + column + b) % 3 - 1) * step;
    return block;
  };
}

} // namespace

// The transform is checked alone first, then whole frames against libavcodec, then each quality
// value, refusals and the class receivers use. Most tests loop over paths(), so a failure names
// the path it came from.
class SpeedHqDecoderTests : public QObject {
  Q_OBJECT

private slots:
  void idctMatchesLibavcodec();
  void matchesLibavcodec_data();
  void matchesLibavcodec();
  void everyQuality();
  void refusesMalformed_data();
  void refusesMalformed();
  void receiverFacade();
};

// The transform alone on random blocks, sparse to dense, small values to
// the largest (where 16-bit results saturate or wrap), against libavcodec's
// IDCT through its public interface.
void SpeedHqDecoderTests::idctMatchesLibavcodec() {
  AVDCT* dct = avcodec_dct_alloc();
  QVERIFY(dct && avcodec_dct_init(dct) >= 0);
  std::mt19937 random(7);
  const int ranges[] = {4, 60, 700, 4000, 32767};
  for (int trial = 0; trial < 20000; ++trial) {
    int16_t block[64] = {};
    const int range = ranges[trial % 5];
    // Every seventh block gets 64 draws, the others at most 11. As 5 and 7 share no factor, the
    // dense blocks meet each of the value ranges. Positions may be drawn twice, so even 64 draws
    // usually leave some zeros.
    const int terms = trial % 7 == 0 ? 64 : int(random() % 12);
    // A DC from -2048 to 6143 covers results below black and above white, not only normal pixel
    // values.
    block[0] = int16_t(int(random() % 8192) - 2048);
    for (int n = 0; n < terms; ++n)
      block[random() % 64] = int16_t(int(random() % unsigned(2 * range + 1)) - range);
    alignas(16) int16_t theirs[64];
    // libavcodec's transform may expect its coefficients in an order of its own, which depends on
    // the routine it chose for this machine.
    for (int i = 0; i < 64; ++i)
      theirs[dct->idct_permutation[i]] = block[i];
    dct->idct(theirs);
    uint8_t expected[64];
    // Their transform leaves 16-bit values in place while ours writes pixels, so the reference is
    // clamped to 0 to 255 before comparing.
    for (int i = 0; i < 64; ++i)
      expected[i] = uint8_t(std::min(255, std::max(0, int(theirs[i]))));

    for (SimdPath path : paths()) {
      // The AVX2 routine transforms two blocks at once. The second stays zero and only the first
      // is compared; the position of a coefficient depends on the path, hence coefficientIndex().
      alignas(32) int16_t ours[2][64] = {}, quant[64];
      std::fill(std::begin(quant), std::end(quant), int16_t(16)); // levels taken as they are
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
          ours[0][coefficientIndex(path, r, c)] = block[r * 8 + c];
      uint8_t pixels[2][64];
      if (path == SimdPath::Avx2)
        idctPairAvx2(ours[0], ours[1], quant, pixels[0], 8, pixels[1], 8);
      else
        idctBlock(ours[0], quant, pixels[0], 8);
      if (std::memcmp(pixels[0], expected, 64) != 0)
        QFAIL(qPrintable(QString("trial %1, %2 path").arg(trial).arg(name(path))));
      QVERIFY(
          std::all_of(ours[0], ours[0] + 64, [](int16_t v) { return v == 0; })); // cleared for the next block
    }
  }
  // An AVDCT is freed with plain av_free().
  av_free(dct);
}

void SpeedHqDecoderTests::matchesLibavcodec_data() {
  QTest::addColumn<Bytes>("frame");
  QTest::addColumn<int>("xres");
  QTest::addColumn<int>("yres");
  const int sizes[][2] = {{176, 144}, {322, 181}, {34, 20}, {64, 50}, {2, 1}};
  for (int q = 2; q <= 31; ++q) {
    // The 30 quantisers cycle through the five sizes, six to each: quantiser 2 gets 34x20,
    // quantiser 3 gets 64x50. Sizes that are no multiple of 16 also test the cropping.
    const int* size = sizes[q % 5];
    QTest::addRow("our encoder, quantiser %d, %dx%d", q, size[0], size[1])
        << encodeOurs(size[0], size[1], q, q) << size[0] << size[1];
  }
  QTest::newRow("our encoder, 1920x1080 at the default quantiser")
      << encodeOurs(1920, 1080, SpeedHqEncoder::quantiser(), 1) << 1920 << 1080;
  QTest::newRow("libavcodec's encoder, its rate control, 320x240")
      << encodeLibavcodec(320, 240, 200000) << 320 << 240;
  QTest::newRow("libavcodec's encoder, 4 Mbit/s, 720x576")
      << encodeLibavcodec(720, 576, 4000000) << 720 << 576;

  auto addBuilt = [](const char* name, const Bytes& frame, int xres, int yres) {
    QTest::newRow(name) << frame << xres << yres;
  };
  addBuilt("all-zero blocks", buildFrame(64, 64, 90, [](int, int, int) { return Block{}; }), 64, 64);
  addBuilt("every code of the table, both signs", buildFrame(128, 96, 94, everyCode()), 128, 96);
  addBuilt("escapes at every run, extreme levels", buildFrame(96, 64, 98, escapes()), 96, 64);
  addBuilt("maximum coefficients at the coarsest scale", buildFrame(48, 48, 0, extremes()), 48, 48);
  addBuilt("maximum coefficients at the finest scale", buildFrame(48, 48, 99, extremes()), 48, 48);
  addBuilt("DC only, small steps", buildFrame(80, 64, 97, dcOnly(3)), 80, 64);
  addBuilt("DC only, predictors far out of range", buildFrame(80, 64, 97, dcOnly(2047)), 80, 64);
  addBuilt("two fields", buildTwoFields(64, 96, 95, everyCode(), escapes()), 64, 96);
  addBuilt("two fields, odd height", buildTwoFields(48, 81, 95, dcOnly(40), everyCode()), 48, 81);

  // One field whose end offset marks it as the only one.
  Bytes single = buildFrame(64, 48, 96, everyCode());
  // Besides the 4 that buildFrame() writes, an offset of the frame size less 4 also means there is
  // no second field. The slices are unchanged and must decode as one full-height field.
  const uint32_t end = uint32_t(single.size() - 4);
  single[1] = uint8_t(end);
  single[2] = uint8_t(end >> 8);
  single[3] = uint8_t(end >> 16);
  addBuilt("one field, marked by its end", single, 64, 48);
}

void SpeedHqDecoderTests::matchesLibavcodec() {
  QFETCH(Bytes, frame);
  QFETCH(int, xres);
  QFETCH(int, yres);
  QVERIFY(!frame.empty());
  Bytes expected;
  // Each frame of the table must be one libavcodec accepts, as there is no reference picture
  // without it.
  QVERIFY2(libavcodecDecode(frame, xres, yres, expected), "libavcodec refused the frame");
  for (SimdPath path : paths()) {
    Bytes ours;
    QVERIFY2(ourDecode(frame, xres, yres, path, ours), name(path));
    if (ours != expected)
      QFAIL(qPrintable(QString("%1 path: %2").arg(name(path), difference(ours, expected, xres))));
  }
}

// The quality byte alone sets the scale of the levels: every value a frame
// may carry.
void SpeedHqDecoderTests::everyQuality() {
  // Encoded once; the loop changes only the first byte, so the same levels are decoded at each of
  // the 100 scales from 0 to 99. The value 100 belongs to the refusals below.
  Bytes frame = encodeOurs(64, 48, 2, 4);
  for (int quality = 0; quality < 100; ++quality) {
    frame[0] = uint8_t(quality);
    Bytes expected;
    QVERIFY(libavcodecDecode(frame, 64, 48, expected));
    for (SimdPath path : paths()) {
      Bytes ours;
      QVERIFY(ourDecode(frame, 64, 48, path, ours));
      if (ours != expected)
        QFAIL(qPrintable(QString("quality %1, %2 path: %3")
                             .arg(quality)
                             .arg(name(path))
                             .arg(difference(ours, expected, 64))));
    }
  }
}

void SpeedHqDecoderTests::refusesMalformed_data() {
  QTest::addColumn<Bytes>("frame");
  const Bytes good = buildFrame(64, 48, 90, everyCode());
  // Works on a copy of the good frame, so each row has one defect and its refusal can be put down
  // to that defect.
  auto spoiled = [&](const std::function<void(Bytes&)>& spoil) {
    Bytes frame = good;
    spoil(frame);
    return frame;
  };
  auto setSecondField = [](Bytes& f, uint32_t at) {
    f[1] = uint8_t(at);
    f[2] = uint8_t(at >> 8);
    f[3] = uint8_t(at >> 16);
  };
  QTest::newRow("shorter than its header") << Bytes{90, 4, 0};
  QTest::newRow("quality 100") << spoiled([](Bytes& f) { f[0] = 100; });
  QTest::newRow("second field past the end")
      << spoiled([&](Bytes& f) { setSecondField(f, uint32_t(f.size())); });
  QTest::newRow("second field inside the header") << spoiled([&](Bytes& f) { setSecondField(f, 2); });
  // Bytes 4 to 6 hold the first slice's length, right after the frame header.
  QTest::newRow("slice length under 3") << spoiled([](Bytes& f) { f[4] = 2, f[5] = 0, f[6] = 0; });
  // Sets the highest byte of the first slice's length, which then claims at least 8323072 bytes.
  QTest::newRow("slice past the field") << spoiled([](Bytes& f) { f[6] = 0x7f; });
  // With 48 lines the fourth slice is empty, so cutting an eighth of the frame removes its length
  // field and reaches into the data of the third.
  QTest::newRow("cut in its last slice") << spoiled([](Bytes& f) { f.resize(f.size() - f.size() / 8); });
  QTest::newRow("a code that is no code") << buildFrame(64, 48, 90, [](int row, int column, int b) {
    Block block;
    // Only one block in the middle of the second slice is spoiled, so the decoder has already
    // decoded good blocks when it meets the bad bits.
    if (row == 1 && column == 2 && b == 3)
      block.extraBits = "0000000000000000";
    return block;
  });
  QTest::newRow("a run past the block") << buildFrame(64, 48, 90, [](int, int, int b) {
    Block block;
    // The first level lands on index 41, the second on 41 + 31 = 72, past the last index of 63.
    if (b == 5)
      block.levels = {{40, 3, true}, {30, 1, true}};
    return block;
  });
}

// Refused, and nothing of it is left in the decoder for the next frame.
void SpeedHqDecoderTests::refusesMalformed() {
  QFETCH(Bytes, frame);
  const Bytes next = encodeOurs(64, 48, 3, 2);
  Bytes expected;
  QVERIFY(libavcodecDecode(next, 64, 48, expected));
  for (SimdPath path : paths()) {
    // One decoder takes both frames on purpose: coefficients left behind by the refused frame
    // would change the picture of the next one.
    SpeedHq422Decoder decoder(path);
    Bytes ours;
    QVERIFY2(!ourDecode(decoder, frame, 64, 48, ours), name(path));
    QVERIFY2(ourDecode(decoder, next, 64, 48, ours) && ours == expected, name(path));
  }
}

// What a receiver calls: the packet read into packetBuffer(), both engines
// to the same UYVY; under TAVO_NDI_SIMD=plain (a second run of this test)
// on the plain paths.
void SpeedHqDecoderTests::receiverFacade() {
  // Makes sure the second run really is on the plain path; otherwise it would silently repeat the
  // first.
  if (qgetenv("TAVO_NDI_SIMD") == "plain")
    QCOMPARE(int(simdPath()), int(SimdPath::Plain));
  const int xres = 1280, yres = 720;
  const Bytes frame = encodeOurs(xres, yres, 3, 9);
  Bytes results[2];
  const SpeedHqDecoder::Engine engines[2] = {SpeedHqDecoder::Engine::Builtin,
                                             SpeedHqDecoder::Engine::Libavcodec};
  for (int e = 0; e < 2; ++e) {
    SpeedHqDecoder decoder(engines[e]);
    for (int round = 0; round < 2; ++round) { // the packet buffer is reused
      // The caller asks for the buffer before each packet, fills it, and then passes only the size
      // to decode().
      uint8_t* packet = decoder.packetBuffer(frame.size());
      QVERIFY(packet);
      std::memcpy(packet, frame.data(), frame.size());
      // Cleared before each round, so the second cannot pass on pixels left by the first.
      results[e].assign(size_t(xres) * yres * 2, 0);
      QVERIFY(decoder.decode(frame.size(), xres, yres, results[e].data(), xres * 2));
    }
  }
  // The engines are compared with each other after their second round, the one that reused the
  // packet buffer.
  QVERIFY(results[0] == results[1]);
}

QTEST_GUILESS_MAIN(SpeedHqDecoderTests)
#include "speedhq_decoder_tests.moc"
