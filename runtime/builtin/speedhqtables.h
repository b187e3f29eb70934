// The code tables of SpeedHQ as lookup tables for a little-endian bit reader
// (the first bit of a code is the lowest bit of the reader's window), built
// once per process.
#pragma once

#include <cstdint>

namespace tavo::builtin {

struct SpeedHqTables {
  // One AC code looked up by the reader's next bits, packed in 32 bits
  // (one load): level in the high half, then advance, then length. A level
  // code carries its sign bit in the length and the level; its advance is
  // its run + 1, the scan positions it moves on. Other kinds have an advance
  // of at least kSpecialAdvance, so that one bound check on the scan
  // position catches them all.
  using Ac = uint32_t;
  static constexpr Ac ac(int level, int advance, int length) {
    return uint32_t(level) << 16 | uint32_t(advance) << 8 | uint32_t(length);
  }
  static constexpr int level(Ac e) { return int32_t(e) >> 16; }
  static constexpr int advance(Ac e) { return int(e >> 8) & 0xff; }
  static constexpr unsigned length(Ac e) { return e & 0xff; }
  static constexpr int kSpecialAdvance = 64;
  static constexpr int kEndOfBlock = 64;
  static constexpr int kEscape = 65;
  static constexpr int kLongCode = 66; // level: offset of its second-level table
  static constexpr int kInvalid = 67;

  static constexpr int kAcBits = 10;             // first-level index
  static constexpr int kLongBits = 7;            // second level: the rest of a 16-bit code and its sign
  static constexpr int kEscapeBits = 6 + 6 + 12; // code, run, level + 2048
  static constexpr int kEndOfBlockBits = 4;

  // A DC size code: the size of the difference that follows it.
  struct Dc {
    uint8_t size;
    uint8_t length;
  };
  static constexpr int kDcBits = 10;

  Ac first[1 << kAcBits];
  Ac second[16 << kLongBits];
  Dc luma[1 << kDcBits];
  Dc chroma[1 << kDcBits];
  // Scan position (zigzag) to natural position, row * 8 + column.
  uint8_t zigzag[64];
  // The intra weights, natural order; the first (DC) is never applied.
  uint8_t weights[64];

  static const SpeedHqTables& get();

  // The codes as they are written, '0' and '1' in order (for writers of
  // test streams): a level's code without its sign bit, null where the
  // table has none (an escape takes it); a DC size code.
  static const char* acCode(int run, int level);
  static const char* escapeCode();
  static const char* endOfBlockCode();
  static const char* dcCode(bool chroma, int size);

private:
  SpeedHqTables();
};

} // namespace tavo::builtin
