// The known picture the stream tests send: flat 16x16 blocks that move with
// the frame number, and the frame number itself as a row of black and white
// blocks at the top, so that a receiver can check pixels and order.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace streamtest {

constexpr int kBlock = 16;
constexpr int kCounterBits = 16;

struct Yuv {
  int y, u, v;
};

inline Yuv expected(uint32_t frame, int x, int y) {
  const int bx = x / kBlock, by = y / kBlock;
  if (by == 0 && bx < kCounterBits)
    return {(frame >> bx) & 1 ? 235 : 16, 128, 128};
  return {32 + int((bx * 7 + by * 3 + frame) % 12) * 16, 64 + int((bx + frame) % 4) * 32,
          64 + int((by + frame) % 4) * 32};
}

inline void render(uint32_t frame, int xres, int yres, uint8_t* uyvy) {
  for (int y = 0; y < yres; ++y) {
    uint8_t* row = uyvy + size_t(y) * size_t(xres) * 2;
    for (int x = 0; x < xres; x += 2) {
      const Yuv a = expected(frame, x, y), b = expected(frame, x + 1, y);
      row[x * 2] = uint8_t(a.u);
      row[x * 2 + 1] = uint8_t(a.y);
      row[x * 2 + 2] = uint8_t(a.v);
      row[x * 2 + 3] = uint8_t(b.y);
    }
  }
}

// The frame number read back from the counter row.
inline uint32_t readCounter(const uint8_t* uyvy) {
  uint32_t frame = 0;
  for (int bit = 0; bit < kCounterBits; ++bit) {
    const int x = bit * kBlock + kBlock / 2; // the middle of the block's first row
    if (uyvy[size_t(x) * 2 + 1] > 128)
      frame |= 1u << bit;
  }
  return frame;
}

// Largest difference from the expected picture over one row.
inline int rowError(uint32_t frame, int xres, int y, const uint8_t* row) {
  int worst = 0;
  for (int x = 0; x < xres; x += 2) {
    const Yuv a = expected(frame, x, y), b = expected(frame, x + 1, y);
    const int d[4] = {std::abs(row[x * 2] - a.u), std::abs(row[x * 2 + 1] - a.y),
                      std::abs(row[x * 2 + 2] - a.v), std::abs(row[x * 2 + 3] - b.y)};
    for (int v : d)
      worst = v > worst ? v : worst;
  }
  return worst;
}

// The same over rows `step` apart and the last row.
inline int worstError(uint32_t frame, int xres, int yres, const uint8_t* uyvy, int stride, int step = 1) {
  int worst = rowError(frame, xres, yres - 1, uyvy + size_t(yres - 1) * size_t(stride));
  for (int y = 0; y < yres - 1; y += step) {
    const int e = rowError(frame, xres, y, uyvy + size_t(y) * size_t(stride));
    worst = e > worst ? e : worst;
  }
  return worst;
}

} // namespace streamtest
