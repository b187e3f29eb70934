// Dequantisation and inverse DCT of SpeedHQ's 8x8 blocks into 8-bit pixels,
// with the arithmetic of the "simple" IDCT as libavcodec runs it on x86-64,
// so that both give the same pixels: 32-bit products of 16-bit values; a row
// pass rounded and saturated to 16 bits, where a row with only a DC term
// takes it times 8 (kept to 16 bits); a column pass whose DC term is biased
// by 32 in 16 bits, clipped to 0..255.
//
// The AVX2 path keeps a block's coefficients transposed (the coefficient of
// row r, column c at c * 8 + r), so that its row pass needs no transpose;
// the plain path in natural order (r * 8 + c), so that it skips zero rows
// cheaply. They are raw levels; `quant` (same layout) holds each position's
// multiplier, applied as (level * multiplier) >> 4 kept to 16 bits. The DC's
// multiplier is 16. Each call clears the coefficients it has read, ready for
// the next block.
#pragma once

#include "simdpath.h"

#include <cstddef>
#include <cstdint>

namespace tavo::builtin {

// Where a path keeps the coefficient of row r, column c.
constexpr int coefficientIndex(SimdPath path, int r, int c) {
  return path == SimdPath::Avx2 ? c * 8 + r : r * 8 + c;
}

// One block, plain C, natural order.
void idctBlock(int16_t* coefficients, const int16_t* quant, uint8_t* out, size_t stride);
// Two blocks at once, AVX2, transposed; only when cpuHasAvx2().
void idctPairAvx2(int16_t* a, int16_t* b, const int16_t* quant, uint8_t* outA, size_t strideA, uint8_t* outB,
                  size_t strideB);
// The pixel value of a block that holds only a DC coefficient `dc` (raw).
uint8_t idctDcOnly(int dc);

} // namespace tavo::builtin
