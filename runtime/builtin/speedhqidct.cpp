#include "speedhqidct.h"

#include "simdpath.h"

#include <cstring>

#if TAVO_HAVE_AVX2
#include <immintrin.h>
#endif

namespace tavo::builtin {

namespace {

// cos(k pi / 16) * sqrt(2) * 2^14, rounded; W4 one less, as the simple IDCT has it.
constexpr int W1 = 22725, W2 = 21407, W3 = 19266, W4 = 16383, W5 = 12873, W6 = 8867, W7 = 4520;
constexpr int kRowShift = 11;
constexpr int kColumnShift = 20;
constexpr int kRowRounding = 1 << (kRowShift - 1);
// The column pass rounds by adding 2^19 / W4 to the DC term, in 16 bits.
constexpr int kColumnBias = (1 << (kColumnShift - 1)) / W4;

// Sums wrap as the SIMD products do: the arithmetic is modulo 2^32 throughout.
using Sum = uint32_t;
inline Sum times(int w, int x) {
  return Sum(w) * Sum(x);
}
inline int16_t low16(Sum s) {
  return int16_t(uint16_t(s));
}
inline int shifted(Sum s, int shift) {
  return int32_t(s) >> shift;
}
inline int16_t saturated16(int v) {
  return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
inline uint8_t clipPixel(int v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
// The product of two 16-bit values always fits 32 bits.
inline int16_t dequantise(int16_t level, int16_t multiplier) {
  return low16(Sum((int32_t(level) * multiplier) >> 4));
}
inline int16_t biased(int16_t dc) {
  return low16(Sum(dc) + Sum(kColumnBias));
}

// One 1-D transform of x[0..7] (frequency order) into the eight spatial
// sums; without `upper`, x[4..7] are known to be zero and left out (the sums
// are the same).
template <bool upper> inline void transform(const int x[8], Sum rounding, Sum out[8]) {
  Sum e0 = times(W4, x[0]) + rounding, e1 = e0;
  Sum f0 = times(W2, x[2]), f1 = times(W6, x[2]);
  Sum b0 = times(W1, x[1]) + times(W3, x[3]);
  Sum b1 = times(W3, x[1]) - times(W7, x[3]);
  Sum b2 = times(W5, x[1]) - times(W1, x[3]);
  Sum b3 = times(W7, x[1]) - times(W5, x[3]);
  if (upper) {
    e0 += times(W4, x[4]);
    e1 -= times(W4, x[4]);
    f0 += times(W6, x[6]);
    f1 -= times(W2, x[6]);
    b0 += times(W5, x[5]) + times(W7, x[7]);
    b1 -= times(W1, x[5]) + times(W5, x[7]);
    b2 += times(W7, x[5]) + times(W3, x[7]);
    b3 += times(W3, x[5]) - times(W1, x[7]);
  }
  const Sum a0 = e0 + f0, a3 = e0 - f0, a1 = e1 + f1, a2 = e1 - f1;
  out[0] = a0 + b0;
  out[7] = a0 - b0;
  out[1] = a1 + b1;
  out[6] = a1 - b1;
  out[2] = a2 + b2;
  out[5] = a2 - b2;
  out[3] = a3 + b3;
  out[4] = a3 - b3;
}

} // namespace

uint8_t idctDcOnly(int dc) {
  const int16_t row = low16(Sum(int16_t(dc)) << 3);
  return clipPixel(shifted(times(W4, biased(row)), kColumnShift));
}

// Zero terms are left out where whole rows or halves are zero, as most of a
// block's are: the sums stay the same.
const uint64_t kAcOfLow = [] { // the bits of columns 1..3 in a row's first 8 bytes
  const int16_t columns[4] = {0, -1, -1, -1};
  uint64_t mask;
  std::memcpy(&mask, columns, sizeof mask);
  return mask;
}();

void idctBlock(int16_t* coefficients, const int16_t* quant, uint8_t* out, size_t stride) {
  int16_t rows[8][8]; // after the row pass: [row][column]
  unsigned nonzeroRows = 0;
  for (int r = 0; r < 8; ++r) {
    int16_t* in = coefficients + r * 8;
    const int16_t* q = quant + r * 8;
    int x[8];
    x[0] = dequantise(in[0], q[0]);
    uint64_t low, high; // columns 0..3 and 4..7
    std::memcpy(&low, in, sizeof low);
    std::memcpy(&high, in + 4, sizeof high);
    if (!(low & kAcOfLow) && !high) { // the row's DC alone: only scaled, not rounded
      const int16_t value = low16(Sum(x[0]) << 3);
      for (int k = 0; k < 8; ++k)
        rows[r][k] = value;
      nonzeroRows |= unsigned(value != 0) << r;
      in[0] = 0;
      continue;
    }
    for (int c = 1; c < 8; ++c)
      x[c] = dequantise(in[c], q[c]);
    std::memset(in, 0, 8 * sizeof(int16_t));
    Sum sums[8];
    if (high)
      transform<true>(x, kRowRounding, sums);
    else
      transform<false>(x, kRowRounding, sums);
    for (int k = 0; k < 8; ++k)
      rows[r][k] = saturated16(shifted(sums[k], kRowShift));
    nonzeroRows |= 1u << r;
  }
  if (nonzeroRows <= 1) { // only the first row: every column is flat
    for (int k = 0; k < 8; ++k) {
      const uint8_t value = clipPixel(shifted(times(W4, biased(rows[0][k])), kColumnShift));
      for (int m = 0; m < 8; ++m)
        out[size_t(m) * stride + size_t(k)] = value;
    }
    return;
  }
  // All eight columns side by side, which the compiler can vectorise.
  const bool upper = nonzeroRows & 0xf0;
  Sum sums[8][8]; // [output row][column]
  for (int k = 0; k < 8; ++k) {
    Sum e0 = times(W4, biased(rows[0][k])), e1 = e0;
    Sum f0 = times(W2, rows[2][k]), f1 = times(W6, rows[2][k]);
    Sum b0 = times(W1, rows[1][k]) + times(W3, rows[3][k]);
    Sum b1 = times(W3, rows[1][k]) - times(W7, rows[3][k]);
    Sum b2 = times(W5, rows[1][k]) - times(W1, rows[3][k]);
    Sum b3 = times(W7, rows[1][k]) - times(W5, rows[3][k]);
    if (upper) {
      e0 += times(W4, rows[4][k]);
      e1 -= times(W4, rows[4][k]);
      f0 += times(W6, rows[6][k]);
      f1 -= times(W2, rows[6][k]);
      b0 += times(W5, rows[5][k]) + times(W7, rows[7][k]);
      b1 -= times(W1, rows[5][k]) + times(W5, rows[7][k]);
      b2 += times(W7, rows[5][k]) + times(W3, rows[7][k]);
      b3 += times(W3, rows[5][k]) - times(W1, rows[7][k]);
    }
    const Sum a0 = e0 + f0, a3 = e0 - f0, a1 = e1 + f1, a2 = e1 - f1;
    sums[0][k] = a0 + b0;
    sums[7][k] = a0 - b0;
    sums[1][k] = a1 + b1;
    sums[6][k] = a1 - b1;
    sums[2][k] = a2 + b2;
    sums[5][k] = a2 - b2;
    sums[3][k] = a3 + b3;
    sums[4][k] = a3 - b3;
  }
  for (int m = 0; m < 8; ++m)
    for (int k = 0; k < 8; ++k)
      out[size_t(m) * stride + size_t(k)] = clipPixel(shifted(sums[m][k], kColumnShift));
}

#if TAVO_HAVE_AVX2

namespace {

// A pair of 16-bit weights for _mm256_madd_epi16: first * x + second * y.
TAVO_AVX2 inline __m256i weights(int first, int second) {
  return _mm256_set1_epi32(int((uint32_t(uint16_t(second)) << 16) | uint16_t(first)));
}

// The 1-D transform of eight vectors x[0..7] (frequency index), lane-wise,
// into 32-bit sums for the lower four lanes (of each 128-bit half) and the
// upper four.
struct Sums {
  __m256i low[8], high[8];
};

TAVO_AVX2 inline void transformHalf(__m256i x04, __m256i x26, __m256i x13, __m256i x57, __m256i rounding,
                                    __m256i out[8]) {
  const __m256i e0 = _mm256_add_epi32(_mm256_madd_epi16(x04, weights(W4, W4)), rounding);
  const __m256i e1 = _mm256_add_epi32(_mm256_madd_epi16(x04, weights(W4, -W4)), rounding);
  const __m256i f0 = _mm256_madd_epi16(x26, weights(W2, W6));
  const __m256i f1 = _mm256_madd_epi16(x26, weights(W6, -W2));
  const __m256i a0 = _mm256_add_epi32(e0, f0), a3 = _mm256_sub_epi32(e0, f0);
  const __m256i a1 = _mm256_add_epi32(e1, f1), a2 = _mm256_sub_epi32(e1, f1);
  const __m256i b0 =
      _mm256_add_epi32(_mm256_madd_epi16(x13, weights(W1, W3)), _mm256_madd_epi16(x57, weights(W5, W7)));
  const __m256i b1 =
      _mm256_add_epi32(_mm256_madd_epi16(x13, weights(W3, -W7)), _mm256_madd_epi16(x57, weights(-W1, -W5)));
  const __m256i b2 =
      _mm256_add_epi32(_mm256_madd_epi16(x13, weights(W5, -W1)), _mm256_madd_epi16(x57, weights(W7, W3)));
  const __m256i b3 =
      _mm256_add_epi32(_mm256_madd_epi16(x13, weights(W7, -W5)), _mm256_madd_epi16(x57, weights(W3, -W1)));
  out[0] = _mm256_add_epi32(a0, b0);
  out[7] = _mm256_sub_epi32(a0, b0);
  out[1] = _mm256_add_epi32(a1, b1);
  out[6] = _mm256_sub_epi32(a1, b1);
  out[2] = _mm256_add_epi32(a2, b2);
  out[5] = _mm256_sub_epi32(a2, b2);
  out[3] = _mm256_add_epi32(a3, b3);
  out[4] = _mm256_sub_epi32(a3, b3);
}

TAVO_AVX2 inline void transform(const __m256i x[8], __m256i rounding, Sums& s) {
  transformHalf(_mm256_unpacklo_epi16(x[0], x[4]), _mm256_unpacklo_epi16(x[2], x[6]),
                _mm256_unpacklo_epi16(x[1], x[3]), _mm256_unpacklo_epi16(x[5], x[7]), rounding, s.low);
  transformHalf(_mm256_unpackhi_epi16(x[0], x[4]), _mm256_unpackhi_epi16(x[2], x[6]),
                _mm256_unpackhi_epi16(x[1], x[3]), _mm256_unpackhi_epi16(x[5], x[7]), rounding, s.high);
}

// 8x8 transpose of 16-bit values within each 128-bit half.
TAVO_AVX2 inline void transpose(__m256i v[8]) {
  const __m256i t0 = _mm256_unpacklo_epi16(v[0], v[1]), t1 = _mm256_unpackhi_epi16(v[0], v[1]);
  const __m256i t2 = _mm256_unpacklo_epi16(v[2], v[3]), t3 = _mm256_unpackhi_epi16(v[2], v[3]);
  const __m256i t4 = _mm256_unpacklo_epi16(v[4], v[5]), t5 = _mm256_unpackhi_epi16(v[4], v[5]);
  const __m256i t6 = _mm256_unpacklo_epi16(v[6], v[7]), t7 = _mm256_unpackhi_epi16(v[6], v[7]);
  const __m256i u0 = _mm256_unpacklo_epi32(t0, t2), u1 = _mm256_unpackhi_epi32(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi32(t1, t3), u3 = _mm256_unpackhi_epi32(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi32(t4, t6), u5 = _mm256_unpackhi_epi32(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi32(t5, t7), u7 = _mm256_unpackhi_epi32(t5, t7);
  v[0] = _mm256_unpacklo_epi64(u0, u4);
  v[1] = _mm256_unpackhi_epi64(u0, u4);
  v[2] = _mm256_unpacklo_epi64(u1, u5);
  v[3] = _mm256_unpackhi_epi64(u1, u5);
  v[4] = _mm256_unpacklo_epi64(u2, u6);
  v[5] = _mm256_unpackhi_epi64(u2, u6);
  v[6] = _mm256_unpacklo_epi64(u3, u7);
  v[7] = _mm256_unpackhi_epi64(u3, u7);
}

} // namespace

TAVO_AVX2 void idctPairAvx2(int16_t* a, int16_t* b, const int16_t* quant, uint8_t* outA, size_t strideA,
                            uint8_t* outB, size_t strideB) {
  __m256i x[8];
  for (int c = 0; c < 8; ++c) {
    __m128i* pa = reinterpret_cast<__m128i*>(a + c * 8);
    __m128i* pb = reinterpret_cast<__m128i*>(b + c * 8);
    const __m256i levels =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(pa)), _mm_load_si128(pb), 1);
    const __m256i q =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(quant + c * 8)));
    // (level * q) >> 4, kept to 16 bits: the low and high halves of the 32-bit product.
    x[c] = _mm256_or_si256(_mm256_srli_epi16(_mm256_mullo_epi16(levels, q), 4),
                           _mm256_slli_epi16(_mm256_mulhi_epi16(levels, q), 12));
    _mm_store_si128(pa, _mm_setzero_si128());
    _mm_store_si128(pb, _mm_setzero_si128());
  }

  // Rows (lanes) whose AC terms are all zero take their DC scaled by 8.
  __m256i ac = x[1];
  for (int c = 2; c < 8; ++c)
    ac = _mm256_or_si256(ac, x[c]);
  const __m256i dcRows = _mm256_cmpeq_epi16(ac, _mm256_setzero_si256());
  const __m256i dcOnly = _mm256_slli_epi16(x[0], 3);

  Sums s;
  transform(x, _mm256_set1_epi32(kRowRounding), s);
  __m256i v[8];
  for (int k = 0; k < 8; ++k)
    v[k] = _mm256_blendv_epi8(
        _mm256_packs_epi32(_mm256_srai_epi32(s.low[k], kRowShift), _mm256_srai_epi32(s.high[k], kRowShift)),
        dcOnly, dcRows);
  transpose(v);
  v[0] = _mm256_add_epi16(v[0], _mm256_set1_epi16(kColumnBias));

  transform(v, _mm256_setzero_si256(), s);
  for (int m = 0; m < 8; m += 2) {
    const __m256i row0 = _mm256_packs_epi32(_mm256_srai_epi32(s.low[m], kColumnShift),
                                            _mm256_srai_epi32(s.high[m], kColumnShift));
    const __m256i row1 = _mm256_packs_epi32(_mm256_srai_epi32(s.low[m + 1], kColumnShift),
                                            _mm256_srai_epi32(s.high[m + 1], kColumnShift));
    const __m256i pixels = _mm256_packus_epi16(row0, row1); // A rows m, m+1 | B rows m, m+1
    const __m128i pa = _mm256_castsi256_si128(pixels), pb = _mm256_extracti128_si256(pixels, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(outA + size_t(m) * strideA), pa);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(outA + size_t(m + 1) * strideA), _mm_unpackhi_epi64(pa, pa));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(outB + size_t(m) * strideB), pb);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(outB + size_t(m + 1) * strideB), _mm_unpackhi_epi64(pb, pb));
  }
}

#else

void idctPairAvx2(int16_t*, int16_t*, const int16_t*, uint8_t*, size_t, uint8_t*, size_t) {}

#endif

} // namespace tavo::builtin
