// Our own decoder of SpeedHQ 4:2:2 at 8 bits without alpha (FourCC SHQ2),
// the profile senders use for UYVY. It writes UYVY rows straight into the
// caller's frame: two macroblocks at a time are decoded, transformed and
// packed while they are in the first-level cache, with no picture-sized
// buffer in between. The pixels are those of libavcodec's decoder on x86-64.
//
// The bitstream, as libavcodec's speedhq encoder and decoder define it: byte
// 0 the quality (the quantiser scale is 100 - quality), bytes 1..3 the
// offset of the second field (little-endian; 4 or the packet size - 4 for a
// picture of one field), then per field four slices, each a 24-bit
// little-endian length (its own three bytes included; the last slice runs to
// the field's end) and its bits read lowest bit first. Slice s holds the
// macroblock rows s, s + 4, s + 8, ... of its field; a macroblock is 16x16
// pixels: four luma blocks, then Cb and Cr of the upper half, then of the
// lower half; DC predictors start at 1024 on every macroblock row.
#pragma once

#include "simdpath.h"

#include <cstddef>
#include <cstdint>

namespace tavo::builtin {

class SpeedHq422Decoder {
public:
  // Bytes after a packet that decoding may read (their values do not matter).
  static constexpr size_t kPadding = 256;

  explicit SpeedHq422Decoder(SimdPath path = simdPath());

  // Decodes a packet coded at codedWidth x codedHeight (codedWidth a
  // multiple of 16) and writes its top-left xres x yres (xres even, within
  // the coded size) to out as UYVY. `data` must be followed by kPadding
  // readable bytes. False when the packet is not a valid picture; out then
  // holds what was decoded up to the fault.
  bool decode(const uint8_t* data, size_t size, int codedWidth, int codedHeight, int xres, int yres,
              uint8_t* out, size_t outStride);

private:
  bool decodeField(const uint8_t* data, size_t size, int field, size_t start, size_t end, int lineStep);
  bool decodeSlice(const uint8_t* bits, const uint8_t* end, int field, int firstRow);
  void transformAndPack(int macroblocks, int row, int column);

  SimdPath path_;
  int codedWidth_ = 0, codedHeight_ = 0, xres_ = 0, yres_ = 0;
  int lineStep_ = 1; // picture rows from one line of a field to the next (1 or 2)
  uint8_t* out_ = nullptr;
  size_t outStride_ = 0;

  // Multipliers of the coefficients, in the transposed order of speedhqidct.h.
  alignas(32) int16_t quant_[64] = {};
  // Coefficients of two macroblocks, and a spare block that stays zero; kept
  // zero between blocks (the transform clears what it reads).
  alignas(32) int16_t coefficients_[17][64] = {};
  bool hasAc_[16] = {};
  // The two macroblocks' pixels, 4:2:2 planes 32 pixels wide, and the
  // spare block's.
  alignas(32) uint8_t luma_[16][32];
  alignas(32) uint8_t cb_[16][16];
  alignas(32) uint8_t cr_[16][16];
  alignas(32) uint8_t spare_[64];
};

} // namespace tavo::builtin
