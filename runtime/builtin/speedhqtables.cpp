/*
 * Turns the code strings below into flat lookup tables, so that a reader finds what its next bits
 * mean with one indexed load, or two for a long AC code. The constructor, which get() runs once,
 * marks the AC entries invalid, writes the level codes in both signs, the escape and the end of
 * block over them, then fills the DC tables, the zigzag and the weights. bitsOf() turns a string
 * into window bits, and fillAll() repeats an entry over the indexes that differ only in the bits
 * after the code. The static getters hand out the same strings, so a writer and the tables agree.
 */
#include "speedhqtables.h"

#include <cstring>

namespace tavo::builtin {

namespace {

// The AC codes: MPEG-2's intra table (ISO/IEC 13818-2, table B-15), each
// code's bits in the order they are read. Row r holds the codes of run r,
// levels 1, 2, ... in turn; a sign bit follows each code (1: negative).
const char* const kAcCodes[32][40] = {
    {"10",
     "110",
     "0111",
     "11100",
     "11101",
     "000101",
     "000100",
     "1111011",
     "1111100",
     "00100011",
     "00100010",
     "11111010",
     "11111011",
     "11111110",
     "11111111",
     "00000000011111",
     "00000000011110",
     "00000000011101",
     "00000000011100",
     "00000000011011",
     "00000000011010",
     "00000000011001",
     "00000000011000",
     "00000000010111",
     "00000000010110",
     "00000000010101",
     "00000000010100",
     "00000000010011",
     "00000000010010",
     "00000000010001",
     "00000000010000",
     "000000000011000",
     "000000000010111",
     "000000000010110",
     "000000000010101",
     "000000000010100",
     "000000000010011",
     "000000000010010",
     "000000000010001",
     "000000000010000"},
    {"010",
     "00110",
     "1111001",
     "00100111",
     "00100000",
     "0000000010110",
     "0000000010101",
     "000000000011111",
     "000000000011110",
     "000000000011101",
     "000000000011100",
     "000000000011011",
     "000000000011010",
     "000000000011001",
     "0000000000010011",
     "0000000000010010",
     "0000000000010001",
     "0000000000010000",
     "0000000011000",
     "0000000010111"},
    {"00101", "0000111", "11111100", "0000001100", "0000000010100", "000000011000", "000000010100",
     "000000010011", "000000010000", "0000000011010", "0000000011001"},
    {"00111", "00100110", "000000011100", "0000000010011", "000000011011"},
    {"000110", "11111101", "000000010010", "000000011101"},
    {"000111", "000000100", "0000000010010"},
    {"0000110", "000000011110", "0000000000010100"},
    {"0000100", "000000010101"},
    {"0000101", "000000010001"},
    {"1111000", "0000000010001"},
    {"1111010", "0000000010000"},
    {"00100001", "0000000000011010"},
    {"00100101", "0000000000011001"},
    {"00100100", "0000000000011000"},
    {"000000101", "0000000000010111"},
    {"000000111", "0000000000010110"},
    {"0000001101", "0000000000010101"},
    {"000000011111"},
    {"000000011010"},
    {"000000011001"},
    {"000000010111"},
    {"000000010110"},
    {"0000000011111"},
    {"0000000011110"},
    {"0000000011101"},
    {"0000000011100"},
    {"0000000011011"},
    {"0000000000011111"},
    {"0000000000011110"},
    {"0000000000011101"},
    {"0000000000011100"},
    {"0000000000011011"},
};
// No sign bit follows either of these. Neither starts a level code nor begins with one, so their
// table entries and those of the levels never overwrite each other.
const char* const kEscapeCode = "000001";
const char* const kEndOfBlockCode = "0110";

// DC size codes of MPEG-2 (tables B-12 and B-13), index = size.
const char* const kLumaDcCodes[12] = {"100",   "00",     "01",      "101",      "110",       "1110",
                                      "11110", "111110", "1111110", "11111110", "111111110", "111111111"};
const char* const kChromaDcCodes[12] = {"00",       "01",        "10",         "110",
                                        "1110",     "11110",     "111110",     "1111110",
                                        "11111110", "111111110", "1111111110", "1111111111"};

// MPEG-2's default intra weights, natural order.
constexpr uint8_t kWeights[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, //
    16, 16, 22, 24, 27, 29, 34, 37, //
    19, 22, 26, 27, 29, 34, 34, 38, //
    22, 22, 26, 27, 29, 34, 37, 40, //
    22, 26, 27, 29, 32, 35, 40, 48, //
    26, 27, 29, 32, 35, 40, 48, 58, //
    26, 27, 29, 34, 38, 46, 56, 69, //
    27, 29, 35, 38, 46, 56, 69, 83, //
};

// The code as the reader sees it: its first bit lowest.
unsigned bitsOf(const char* code, int& length) {
  // "0110" gives 6: its second and third characters set bits 1 and 2. The length has to be
  // returned as well, since trailing zeros leave no trace in the value.
  unsigned value = 0;
  length = int(std::strlen(code));
  for (int i = 0; i < length; ++i)
    value |= unsigned(code[i] == '1') << i;
  return value;
}

// Every index of a table of `bits` whose low `length` bits are `code`.
template <typename Entry, typename Fill>
void fillAll(Entry* table, int bits, unsigned code, int length, Fill fill) {
  // Needs length <= bits. A code of 3 bits in a table of 10 leaves 7 free bits, so its entry is
  // written 128 times, once for each value of the bits that follow it.
  for (unsigned high = 0; high < (1u << (bits - length)); ++high)
    fill(table[code | (high << length)]);
}

} // namespace

// Rows shorter than 40 are padded with null pointers by the initialiser, so a level beyond a row's
// last code gives null just as one out of range does.
const char* SpeedHqTables::acCode(int run, int level) {
  return run >= 0 && run < 32 && level >= 1 && level <= 40 ? kAcCodes[run][level - 1] : nullptr;
}
const char* SpeedHqTables::escapeCode() {
  return kEscapeCode;
}
const char* SpeedHqTables::endOfBlockCode() {
  return kEndOfBlockCode;
}
const char* SpeedHqTables::dcCode(bool chroma, int size) {
  return size >= 0 && size < 12 ? (chroma ? kChromaDcCodes : kLumaDcCodes)[size] : nullptr;
}

const SpeedHqTables& SpeedHqTables::get() {
  // A local static is built on the first call, and C++ makes other threads that arrive meanwhile
  // wait until it is complete.
  static const SpeedHqTables tables;
  return tables;
}

SpeedHqTables::SpeedHqTables() {
  // Must come before any code is added: bit patterns that no code claims keep this entry. Its
  // advance of 67 lies above kSpecialAdvance, so the bound check on the scan position catches it.
  for (Ac& e : first)
    e = ac(0, kInvalid, 0);
  for (Ac& e : second)
    e = ac(0, kInvalid, 0);

  // Counts the second-level tables handed out, each of 1 << kLongBits = 128 entries. The codes
  // above need ten, one for each distinct start of ten bits among the long ones; `second` has room
  // for 16.
  int longTables = 0;
  // A level code and its sign, with `sign` 0 or 1 as the bit after the code.
  auto addLevel = [&](unsigned code, int length, int run, int level) {
    for (unsigned sign = 0; sign < 2; ++sign) {
      const unsigned withSign = code | (sign << length);
      const int total = length + 1;
      // "10" (run 0, level 1) with sign 1 becomes 1 | 1 << 2 = 5 with total 3, and its entry holds
      // level -1 and advance 1.
      const Ac entry = ac(sign ? -level : level, run + 1, total);
      if (total <= kAcBits) {
        fillAll(first, kAcBits, withSign, total, [&](Ac& e) { e = entry; });
        continue;
      }
      // "0000001100" (run 2, level 4) has value 192 and total 11: first[192] points to a
      // second-level table, indexed by the one bit left over, the sign. Codes that share their
      // first ten bits share that table, so a new one is taken only when the slot is not yet a
      // long code.
      Ac& prefix = first[withSign & ((1u << kAcBits) - 1)];
      if (advance(prefix) != kLongCode)
        prefix = ac(longTables++ << kLongBits, kLongCode, kAcBits);
      // The qualified name is needed, as the parameter `level` hides the function here.
      fillAll(second + SpeedHqTables::level(prefix), kLongBits, withSign >> kAcBits, total - kAcBits,
              [&](Ac& e) { e = entry; });
    }
  };
  for (int run = 0; run < 32; ++run) {
    // Row 0 uses all 40 places and so has no null to end it; the bound on i stops it there.
    for (int i = 0; i < 40 && kAcCodes[run][i]; ++i) {
      int length = 0;
      const unsigned code = bitsOf(kAcCodes[run][i], length);
      addLevel(code, length, run, i + 1);
    }
  }
  int length = 0;
  unsigned code = bitsOf(kEscapeCode, length);
  // The length counts the six bits of the code alone; the run and level after it are not part of
  // the entry.
  fillAll(first, kAcBits, code, length, [&](Ac& e) { e = ac(0, kEscape, length); });
  code = bitsOf(kEndOfBlockCode, length);
  fillAll(first, kAcBits, code, length, [&](Ac& e) { e = ac(0, kEndOfBlock, length); });

  // Both sets of DC codes are complete, the longest taking 9 and 10 bits, so each index is written
  // and these tables need no invalid entry.
  for (int size = 0; size < 12; ++size) {
    code = bitsOf(kLumaDcCodes[size], length);
    fillAll(luma, kDcBits, code, length, [&](Dc& e) { e = Dc{uint8_t(size), uint8_t(length)}; });
    code = bitsOf(kChromaDcCodes[size], length);
    fillAll(chroma, kDcBits, code, length, [&](Dc& e) { e = Dc{uint8_t(size), uint8_t(length)}; });
  }

  // The zigzag scan: along the anti-diagonals, turning at the edges.
  int row = 0, column = 0;
  // Starts 0, 1, 8, 16, 9, 2: an even row + column moves up and right, an odd one down and left.
  for (int i = 0; i < 64; ++i) {
    zigzag[i] = uint8_t(row * 8 + column);
    const bool up = (row + column) % 2 == 0;
    if (up) {
      if (column == 7)
        ++row;
      else if (row == 0)
        ++column;
      else
        --row, ++column;
    } else {
      // The bottom edge has to be tested first: in the corner row 7, column 0 both tests hold, and
      // going down would leave the block.
      if (row == 7)
        ++column;
      else if (column == 0)
        ++row;
      else
        ++row, --column;
    }
  }
  std::memcpy(weights, kWeights, sizeof weights);
}

} // namespace tavo::builtin
