#include "speedhq422decoder.h"

#include "speedhqidct.h"
#include "speedhqtables.h"
#include "uyvypack.h"

#include <algorithm>
#include <cstring>

namespace tavo::builtin {

namespace {

using Tables = SpeedHqTables;

uint32_t le24(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Bits lowest first, in a 64-bit window that each refill tops up to at
// least 56 bits: enough for any code with its sign, an escape, or a DC size
// code with its difference.
struct BitReader {
  const uint8_t* next; // the first byte not wholly in the window
  uint64_t window = 0;
  unsigned count = 0; // valid bits in the window

  explicit BitReader(const uint8_t* start)
      : next(start) {}
  void refill() {
    uint64_t bytes;
    std::memcpy(&bytes, next, sizeof bytes);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    bytes = __builtin_bswap64(bytes);
#endif
    window |= bytes << count;
    next += (63 - count) >> 3;
    count |= 56;
  }
  unsigned peek(unsigned bits) const {
    return unsigned(window) & ((1u << bits) - 1);
  }
  void skip(unsigned bits) {
    window >>= bits;
    count -= bits;
  }
  size_t consumed(const uint8_t* start) const {
    return size_t(next - start) * 8 - count;
  }
};

// Where each of the 16 blocks of a macroblock pair lands in the pixel
// buffers: luma top-left, top-right, bottom-left, bottom-right, then Cb and
// Cr of the upper half, Cb and Cr of the lower half; the second macroblock
// 16 luma (8 chroma) pixels to the right.
struct Target {
  int plane; // 0 luma, 1 Cb, 2 Cr
  int row, column;
};
constexpr Target kTargets[8] = {{0, 0, 0}, {0, 0, 8}, {0, 8, 0}, {0, 8, 8},
                                {1, 0, 0}, {2, 0, 0}, {1, 8, 0}, {2, 8, 0}};

// Decodes one block's DC difference and AC levels into `c` (transposed
// order, raw levels); false on a code that is no code or a run past the
// block. `hasAc`: whether any AC level was read.
inline bool decodeBlock(BitReader& bits, const Tables& t, const Tables::Dc* dcCodes, const uint8_t* scan,
                        int& dc, int16_t* c, bool& hasAc) {
  bits.refill();
  const Tables::Dc size = dcCodes[bits.peek(Tables::kDcBits)];
  bits.skip(size.length);
  if (size.size) {
    const unsigned value = bits.peek(size.size);
    bits.skip(size.size);
    // A difference with its top bit clear is negative, as in MPEG-2.
    const int difference = value >> (size.size - 1) ? int(value) : int(value) - (1 << size.size) + 1;
    dc -= difference; // subtracted: SpeedHQ's DC runs the other way
  }
  c[0] = int16_t(dc);

  int position = 0;
  for (;;) {
    bits.refill();
    Tables::Ac code = t.first[bits.peek(Tables::kAcBits)];
    if (Tables::advance(code) == Tables::kLongCode)
      code = t.second[Tables::level(code) +
                      int(bits.peek(Tables::kAcBits + Tables::kLongBits) >> Tables::kAcBits)];
    // An escape (code, 6 bits of run, 12 of level + 2048) is taken without a
    // branch: escapes come too irregularly to be predicted.
    const bool escape = Tables::advance(code) == Tables::kEscape;
    const int advance = escape ? int(bits.window >> 6 & 63) + 1 : Tables::advance(code);
    const int level = escape ? int(bits.window >> 12 & 4095) - 2048 : Tables::level(code);
    const unsigned length = escape ? Tables::kEscapeBits : Tables::length(code);
    const int next = position + advance;
    if (next >= 64) { // the end of the block, no code, or a level past the block
      if (Tables::advance(code) != Tables::kEndOfBlock)
        return false;
      bits.skip(length);
      hasAc = position > 0;
      return true;
    }
    bits.skip(length);
    position = next;
    c[scan[position]] = int16_t(level);
  }
}

// The scan in each path's coefficient order.
struct Scan {
  uint8_t position[2][64];
  Scan() {
    const Tables& t = Tables::get();
    for (int i = 0; i < 64; ++i) {
      const int r = t.zigzag[i] >> 3, c = t.zigzag[i] & 7;
      position[0][i] = uint8_t(coefficientIndex(SimdPath::Plain, r, c));
      position[1][i] = uint8_t(coefficientIndex(SimdPath::Avx2, r, c));
    }
  }
};
const uint8_t* scan(SimdPath path) {
  static const Scan s;
  return s.position[path == SimdPath::Avx2];
}

} // namespace

SpeedHq422Decoder::SpeedHq422Decoder(SimdPath path)
    : path_(path == SimdPath::Avx2 && cpuHasAvx2() ? SimdPath::Avx2 : SimdPath::Plain) {}

bool SpeedHq422Decoder::decode(const uint8_t* data, size_t size, int codedWidth, int codedHeight, int xres,
                               int yres, uint8_t* out, size_t outStride) {
  if (size < 4 || codedWidth <= 0 || codedWidth % 16 || codedHeight <= 0 || xres <= 0 || xres % 2 ||
      xres > codedWidth || yres <= 0 || yres > codedHeight)
    return false;
  const int quality = data[0];
  if (quality >= 100)
    return false;
  const int scale = 100 - quality;
  const Tables& t = Tables::get();
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      quant_[coefficientIndex(path_, r, c)] = int16_t(t.weights[r * 8 + c] * scale);
  quant_[0] = 16; // the DC is taken as it is

  codedWidth_ = codedWidth;
  codedHeight_ = codedHeight;
  xres_ = xres;
  yres_ = yres;
  out_ = out;
  outStride_ = outStride;

  const size_t secondField = le24(data + 1);
  if (secondField >= size - 3)
    return false;
  bool ok;
  if (secondField == 4 || secondField == size - 4) // one field: the whole picture
    ok = decodeField(data, size, 0, 4, size, 1);
  else
    ok = decodeField(data, size, 0, 4, secondField, 2) && decodeField(data, size, 1, secondField, size, 2);
  finishPacking(path_);
  if (!ok) // blocks read before the fault were never transformed (which clears them)
    std::memset(coefficients_, 0, sizeof coefficients_);
  return ok;
}

bool SpeedHq422Decoder::decodeField(const uint8_t* data, size_t size, int field, size_t start, size_t end,
                                    int lineStep) {
  if (end < start || end - start < 3 || end > size)
    return false;
  size_t offsets[5] = {start, 0, 0, 0, end};
  for (int s = 1; s < 4; ++s) {
    const size_t length = le24(data + offsets[s - 1]);
    offsets[s] = offsets[s - 1] + length;
    if (length < 3 || offsets[s] > end - 3)
      return false;
  }
  lineStep_ = lineStep;
  for (int s = 0; s < 4; ++s)
    if (!decodeSlice(data + offsets[s] + 3, data + offsets[s + 1], field, s * 16 * lineStep))
      return false;
  return true;
}

bool SpeedHq422Decoder::decodeSlice(const uint8_t* bits, const uint8_t* end, int field, int firstRow) {
  const Tables& t = Tables::get();
  const uint8_t* order = scan(path_);
  const size_t available = size_t(end - bits) * 8;
  BitReader reader(bits);
  const int columns = codedWidth_ / 16;
  for (int y = firstRow; y < codedHeight_; y += 64 * lineStep_) {
    int dc[3] = {1024, 1024, 1024};
    for (int column = 0; column < columns; column += 2) {
      const int macroblocks = std::min(2, columns - column);
      for (int b = 0; b < 8 * macroblocks; ++b) {
        // No block starts past the slice, so reading stays within the
        // padding: a block's codes take at most 200 bytes.
        if (reader.consumed(bits) > available)
          return false;
        const int plane = kTargets[b % 8].plane;
        if (!decodeBlock(reader, t, plane ? t.chroma : t.luma, order, dc[plane], coefficients_[b], hasAc_[b]))
          return false;
      }
      transformAndPack(macroblocks, y + field, column);
    }
  }
  return reader.consumed(bits) <= available;
}

// Transforms the blocks of `macroblocks` (1 or 2) macroblocks whose first
// line is picture row `row`, and packs what of them lies inside the picture.
void SpeedHq422Decoder::transformAndPack(int macroblocks, int row, int column) {
  const int blocks = 8 * macroblocks;
  const int x = column * 16;
  const int width = std::min(16 * macroblocks, xres_ - x);
  if (width <= 0 || row >= yres_) { // coded beyond the picture: only cleared
    for (int b = 0; b < blocks; ++b)
      std::memset(coefficients_[b], 0, hasAc_[b] ? sizeof coefficients_[b] : sizeof coefficients_[b][0]);
    return;
  }

  uint8_t* const planes[3] = {&luma_[0][0], &cb_[0][0], &cr_[0][0]};
  constexpr size_t kStrides[3] = {32, 16, 16};
  auto target = [&](int b) {
    const Target& to = kTargets[b % 8];
    const int offset = to.column + (b / 8) * (to.plane ? 8 : 16);
    return planes[to.plane] + size_t(to.row) * kStrides[to.plane] + size_t(offset);
  };
  auto strideOf = [&](int b) { return kStrides[kTargets[b % 8].plane]; };

  int pending = -1; // a block with AC terms waiting for a partner
  for (int b = 0; b < blocks; ++b) {
    if (!hasAc_[b]) { // a flat block
      const uint8_t value = idctDcOnly(coefficients_[b][0]);
      coefficients_[b][0] = 0;
      uint8_t* to = target(b);
      const size_t stride = strideOf(b);
      for (int r = 0; r < 8; ++r, to += stride)
        std::memset(to, value, 8);
    } else if (path_ == SimdPath::Plain) {
      idctBlock(coefficients_[b], quant_, target(b), strideOf(b));
    } else if (pending < 0) {
      pending = b;
    } else {
      idctPairAvx2(coefficients_[pending], coefficients_[b], quant_, target(pending), strideOf(pending),
                   target(b), strideOf(b));
      pending = -1;
    }
  }
  if (pending >= 0)
    idctPairAvx2(coefficients_[pending], coefficients_[16], quant_, target(pending), strideOf(pending),
                 spare_, 8);

  const int rows = std::min(16, lineStep_ == 1 ? yres_ - row : (yres_ - row + 1) / 2);
  packUyvyPiece(Planes422{planes[0], planes[1], planes[2], kStrides[0], kStrides[1], kStrides[2]}, width,
                rows, out_ + size_t(row) * outStride_ + size_t(x) * 2, outStride_ * size_t(lineStep_), path_);
}

} // namespace tavo::builtin
