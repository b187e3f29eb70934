// Test frames: a white band over the top quarter, 75 % colour bars below it.
#pragma once

#include "tavo_ndi.h"

#include <QColor>
#include <QImage>
#include <cstdint>
#include <cstring>

namespace framepattern {

struct Bar {
  const char* name;
  uint8_t y, u, v; // BT.709 video range
  QColor rgb;
};

// 75 % bars as BT.709 video-range Y'CbCr, with the colour each stands for.
inline const Bar Bars[8] = {
    {"white", 180, 128, 128, QColor(191, 191, 191)}, {"yellow", 168, 44, 136, QColor(191, 191, 0)},
    {"cyan", 145, 147, 44, QColor(0, 191, 191)},     {"green", 133, 63, 52, QColor(0, 191, 0)},
    {"magenta", 63, 193, 204, QColor(191, 0, 191)},  {"red", 51, 109, 212, QColor(191, 0, 0)},
    {"blue", 28, 212, 120, QColor(0, 0, 191)},       {"black", 16, 128, 128, QColor(0, 0, 0)}};

inline bool inBand(int y, int height) {
  return y < height / 4;
}

// Fills `out` (width * height * 2 bytes) with the pattern as UYVY.
inline void fillUyvy(uint8_t* out, int width, int height) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 2) {
      uint8_t* p = out + (size_t(y) * width + x) * 2;
      const Bar& bar = Bars[x * 8 / width];
      const bool band = inBand(y, height);
      p[0] = band ? 128 : bar.u;
      p[1] = p[3] = band ? 235 : bar.y;
      p[2] = band ? 128 : bar.v;
    }
  }
}

// Fills `out` (width * height * 4 bytes) with the pattern as BGRA.
inline void fillBgra(uint8_t* out, int width, int height) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = out + (size_t(y) * width + x) * 4;
      const QColor c = inBand(y, height) ? QColor(255, 255, 255) : Bars[x * 8 / width].rgb;
      p[0] = uint8_t(c.blue());
      p[1] = uint8_t(c.green());
      p[2] = uint8_t(c.red());
      p[3] = 255;
    }
  }
}

} // namespace framepattern
