// UYVY (packed 4:2:2, U0 Y0 V0 Y1) to and from planar 4:2:2, the layout
// libavcodec's SpeedHQ codec works in. Each is one pass over the picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::builtin {

struct Planes422 {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  size_t yStride, uStride, vStride;
};

// xres must be even.
void packUyvy(const Planes422& in, int xres, int yres, uint8_t* out, size_t outStride);
void unpackUyvy(const uint8_t* in, size_t inStride, int xres, int yres, const Planes422& out);

} // namespace tavo::builtin
