// Dequantisation and inverse DCT of SpeedHQ's 8x8 blocks into 8-bit pixels.
// The arithmetic is the integer "simple" IDCT that libavcodec uses for
// SpeedHQ, so both give the same pixels: 32-bit products of 16-bit values,
// a row pass rounded to 16 bits (rows with only a DC term just scaled), then
// a column pass clipped to 0..255.
//
// Coefficients are kept transposed: the coefficient of row r, column c sits
// at c * 8 + r, so that the AVX2 row pass needs no transpose. They are raw
// levels; `quant` (same layout) holds each position's multiplier, applied as
// (level * multiplier) >> 4 kept to 16 bits. The DC's multiplier is 16.
// Each call clears the coefficients it has read, ready for the next block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::builtin {

// One block, plain C.
void idctBlock(int16_t* coefficients, const int16_t* quant, uint8_t* out, size_t stride);
// Two blocks at once, AVX2; only when cpuHasAvx2().
void idctPairAvx2(int16_t* a, int16_t* b, const int16_t* quant, uint8_t* outA, size_t strideA, uint8_t* outB,
                  size_t strideB);
// The pixel value of a block that holds only a DC coefficient `dc` (raw).
uint8_t idctDcOnly(int dc);

} // namespace tavo::builtin
