/*
 * Draws a scrolling test picture in UYVY with a frame counter in it, and reads that counter back
 * from a picture. The constructor paints one texture wider than the frame; render() copies a
 * shifted window of it, then draws a black box, a moving square and the digits.
 * readPatternCounter() needs no renderer: both sides take the layout from counterGeometry() and
 * the shapes from segmentRects() and kDigitSegments, so a change there makes older pictures
 * unreadable.
 */
#include "patternrenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavo::source {

namespace {

constexpr int kPeriod = 512;       // horizontal period of the scrolling texture, pixels
constexpr int kScrollPerFrame = 4; // even, so that U/V pairs stay aligned
constexpr uint8_t kBlack = 16;
constexpr uint8_t kWhite = 235;

struct Rect {
  int x, y, w, h;
};

// Where the counter sits; the reader computes the same from the frame size.
struct CounterGeometry {
  int digitHeight, digitWidth, thickness, gap;
  Rect box;
  int digitX(int i) const { return box.x + 2 * thickness + i * (digitWidth + gap); }
  int digitY() const { return box.y + 2 * thickness; }
};

// At 1920x1080 the digit height is min(135, 274) = 135, thickness 19, digit width 67 + 19 = 86,
// gap 38, box height 211 and margin 32, so the box starts at y 837. Margin and box width are even
// because two pixels share U and V.
CounterGeometry counterGeometry(int width, int height) {
  CounterGeometry g{};
  g.digitHeight = std::max(14, std::min(height / 8, width / 7));
  g.thickness = std::max(2, g.digitHeight / 7);
  g.digitWidth = g.digitHeight / 2 + g.thickness;
  g.gap = 2 * g.thickness;
  const int boxW = kCounterDigits * g.digitWidth + (kCounterDigits - 1) * g.gap + 4 * g.thickness;
  const int boxH = g.digitHeight + 4 * g.thickness;
  const int margin = std::max(2, std::min(width, height) / 32) & ~1;
  g.box = {margin, height - boxH - margin, (boxW + 1) & ~1, boxH};
  return g;
}

// Segments a..g of a digit, in digit-local pixels.
void segmentRects(const CounterGeometry& g, Rect out[7]) {
  const int t = g.thickness, w = g.digitWidth, h = g.digitHeight, mid = h / 2;
  out[0] = {t, 0, w - 2 * t, t};           // a
  out[1] = {w - t, t, t, mid - t};         // b
  out[2] = {w - t, mid, t, h - t - mid};   // c
  out[3] = {t, h - t, w - 2 * t, t};       // d
  out[4] = {0, mid, t, h - t - mid};       // e
  out[5] = {0, t, t, mid - t};             // f
  out[6] = {t, mid - t / 2, w - 2 * t, t}; // g
}

// Bit i set: segment a+i lit.
constexpr uint8_t kDigitSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};

// Writes only the Y bytes, so a segment may start at an odd x without touching the colour its
// neighbour shares.
void fillLuma(uint8_t* dst, int stride, const Rect& r, uint8_t y) {
  for (int row = r.y; row < r.y + r.h; ++row) {
    uint8_t* line = dst + size_t(row) * stride;
    for (int x = r.x; x < r.x + r.w; ++x)
      line[2 * x + 1] = y;
  }
}

void fillUyvy(uint8_t* dst, int stride, Rect r, uint8_t y, uint8_t u, uint8_t v) {
  // Rounded down to the start of a pixel pair; the loop rounds an odd width up to whole pairs.
  r.x &= ~1;
  for (int row = r.y; row < r.y + r.h; ++row) {
    uint8_t* line = dst + size_t(row) * stride;
    for (int x = r.x; x + 1 < r.x + r.w + 1; x += 2) {
      uint8_t* p = line + 2 * x;
      p[0] = u;
      p[1] = y;
      p[2] = v;
      p[3] = y;
    }
  }
}

uint32_t hash(uint32_t x, uint32_t y) {
  uint32_t h = x * 0x9e3779b1u ^ (y + 0x7f4a7c15u) * 0x85ebca6bu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return h;
}

uint8_t clampByte(int value) {
  return uint8_t(std::min(255, std::max(0, value)));
}

// 75 % colour bars, Y U V (BT.709, video range).
constexpr uint8_t kBars[8][3] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                                 {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};

} // namespace

// Paints three bands from top to bottom: colour bars, a noisy ramp and a checkered grey staircase.
// The extra kPeriod columns give render() room to shift its window.
PatternRenderer::PatternRenderer(int width, int height, int sourceIndex)
    : width_(width)
    , height_(height)
    , sourceIndex_(sourceIndex)
    , textureWidth_(width + kPeriod)
    , texture_(size_t(textureWidth_) * 2 * height) {
  const int barsEnd = height / 3, rampEnd = 2 * height / 3;
  for (int y = 0; y < height; ++y) {
    uint8_t* line = texture_.data() + size_t(y) * textureWidth_ * 2;
    for (int x = 0; x < textureWidth_; x += 2) {
      const int px = x % kPeriod; // periodic, so any scroll offset shows the same texture
      int yy0, yy1, u, v;
      if (y < barsEnd) {
        // Each bar is 512 / 8 = 64 pixels wide. At px 130 in source 1 the index is 2 + 1 = 3, so
        // neighbouring sources start with different bars.
        const auto& bar = kBars[(px / (kPeriod / 8) + sourceIndex) % 8];
        yy0 = yy1 = bar[0];
        u = bar[1];
        v = bar[2];
      } else if (y < rampEnd) {
        // The ramp runs from 16 to 235 and the noise adds -4 to 4, giving 12 to 239, which fits a
        // byte.
        const int ramp = 16 + (px * 219 / kPeriod + y) % 220;
        yy0 = ramp + int(hash(px, y) % 9) - 4;
        yy1 = ramp + int(hash(px + 1, y) % 9) - 4;
        u = 128 + int(std::lround(96 * std::sin(2 * M_PI * px / kPeriod)));
        v = 128 + int(std::lround(96 * std::cos(2 * M_PI * (y - barsEnd) / std::max(1, rampEnd - barsEnd))));
      } else {
        // Eight steps of 64 pixels. Step 3 is 16 + 657 / 7 = 109, which the 2 x 2 check turns into
        // 125 or 93.
        const int level = 16 + (px / 64) * 219 / 7;
        const bool check = ((px / 2) + (y / 2)) % 2 != 0;
        yy0 = yy1 = check ? std::min(235, level + 16) : std::max(16, level - 16);
        u = v = 128;
      }
      line[2 * x + 0] = clampByte(u);
      line[2 * x + 1] = clampByte(yy0);
      line[2 * x + 2] = clampByte(v);
      line[2 * x + 3] = clampByte(yy1);
    }
  }
}

void PatternRenderer::render(int64_t frame, uint8_t* dst, int stride) const {
  // The offset goes up to 127 * 4 = 508 and returns to 0 at frame 128, where the texture repeats,
  // so there is no jump and the copy stays within the extra columns. frame must not be negative,
  // or the offset would be too.
  const int offset = int((frame % (kPeriod / kScrollPerFrame)) * kScrollPerFrame);
  for (int y = 0; y < height_; ++y)
    std::memcpy(dst + size_t(y) * stride, texture_.data() + (size_t(y) * textureWidth_ + offset) * 2,
                size_t(width_) * 2);

  const CounterGeometry g = counterGeometry(width_, height_);
  fillUyvy(dst, stride, g.box, kBlack, 128, 128);

  // A square travelling along the counter's row, so motion is obvious at a glance.
  const int travelStart = g.box.x + g.box.w + g.gap;
  const int side = g.digitHeight & ~1;
  const int travel = width_ - travelStart - side;
  if (travel > 0) {
    const int x = (travelStart + int((frame * 8) % travel)) & ~1;
    fillUyvy(dst, stride, {x, g.digitY(), side, side}, kWhite, 128 + 8 * (sourceIndex_ % 8), 128);
  }

  Rect segments[7];
  segmentRects(g, segments);
  int64_t value = frame % kCounterModulo;
  // Fills from the right, one decimal digit a turn, so small values get leading zeros.
  for (int i = kCounterDigits - 1; i >= 0; --i, value /= 10) {
    const uint8_t lit = kDigitSegments[value % 10];
    for (int s = 0; s < 7; ++s) {
      if (lit & (1 << s)) {
        Rect r = segments[s];
        r.x += g.digitX(i);
        r.y += g.digitY();
        fillLuma(dst, stride, r, kWhite);
      }
    }
  }
}

// Returns -1 when the arguments, the layout or any digit do not fit. The layout test also keeps
// the samples below inside the picture.
int64_t readPatternCounter(const uint8_t* data, int width, int height, int stride) {
  if (!data || width <= 0 || height <= 0 || stride < width * 2)
    return -1;
  const CounterGeometry g = counterGeometry(width, height);
  if (g.box.y < 0 || g.box.x + g.box.w > width)
    return -1;
  Rect segments[7];
  segmentRects(g, segments);
  auto luma = [&](int x, int y) { return data[size_t(y) * stride + 2 * x + 1]; };
  constexpr int threshold = (kBlack + kWhite) / 2;
  // The dark box around and inside the digits must be there too, or any
  // bright picture would read as eights.
  if (luma(g.box.x + g.thickness / 2, g.box.y + g.thickness / 2) > threshold)
    return -1;
  // The middles of the gaps between segments a and g and between g and d: with height 135 and
  // thickness 19 they are rows 38 and 96, in the gaps from 19 to 58 and from 77 to 116.
  const int upperHole = (g.thickness + g.digitHeight / 2 - g.thickness / 2) / 2;
  const int lowerHole = (g.digitHeight / 2 + g.thickness / 2 + g.digitHeight - g.thickness) / 2;
  int64_t value = 0;
  for (int i = 0; i < kCounterDigits; ++i) {
    const int holeX = g.digitX(i) + g.digitWidth / 2;
    if (luma(holeX, g.digitY() + upperHole) > threshold || luma(holeX, g.digitY() + lowerHole) > threshold)
      return -1;
    uint8_t lit = 0;
    for (int s = 0; s < 7; ++s) {
      const int x = g.digitX(i) + segments[s].x + segments[s].w / 2;
      const int y = g.digitY() + segments[s].y + segments[s].h / 2;
      if (luma(x, y) > threshold)
        lit |= uint8_t(1 << s);
    }
    const auto* found = std::find(std::begin(kDigitSegments), std::end(kDigitSegments), lit);
    if (found == std::end(kDigitSegments))
      return -1;
    value = value * 10 + (found - std::begin(kDigitSegments));
  }
  return value;
}

} // namespace tavo::source
