// The moving test picture of tavo-source, in UYVY: scrolling colour bars,
// a noisy ramp and a fine checkerboard (so that compression has work to do),
// a moving square, and a seven-segment frame counter that survives
// compression and can be read back from a received frame.
#pragma once

#include <cstdint>
#include <vector>

namespace tavo::source {

constexpr int kCounterDigits = 6;
constexpr int64_t kCounterModulo = 1000000;

class PatternRenderer {
public:
  // sourceIndex varies the picture between the sources of one process.
  PatternRenderer(int width, int height, int sourceIndex = 0);

  int width() const { return width_; }
  int height() const { return height_; }

  // Writes frame `frame` (its counter shows frame mod kCounterModulo) into
  // dst, width x height UYVY pixels with `stride` bytes per line.
  void render(int64_t frame, uint8_t* dst, int stride) const;

private:
  int width_;
  int height_;
  int sourceIndex_;
  int textureWidth_;
  std::vector<uint8_t> texture_; // UYVY, periodic in x, scrolled per frame
};

// The counter shown in a UYVY frame rendered by PatternRenderer (after any
// near-lossless compression), or -1 when it cannot be read.
int64_t readPatternCounter(const uint8_t* data, int width, int height, int stride);

} // namespace tavo::source
