// UYVY (packed 4:2:2, U0 Y0 V0 Y1) to and from planar 4:2:2, the layout
// libavcodec's SpeedHQ codec works in. Each is one pass over the picture.
#pragma once

#include "simdpath.h"

#include <cstddef>
#include <cstdint>

namespace tavo::builtin {

struct Planes422 {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  size_t yStride, uStride, vStride;
};

// xres must be even. The AVX2 path writes past the caller's caches
// (non-temporal stores) where out is aligned: a received frame is not read
// again soon by whoever packs it.
void packUyvy(const Planes422& in, int xres, int yres, uint8_t* out, size_t outStride,
              SimdPath path = simdPath());
// The same for a piece of a picture, without making the stores visible to
// other threads: a caller that packs a picture in pieces calls
// finishPacking() once after the last.
void packUyvyPiece(const Planes422& in, int xres, int yres, uint8_t* out, size_t outStride, SimdPath path);
void finishPacking(SimdPath path);
void unpackUyvy(const uint8_t* in, size_t inStride, int xres, int yres, const Planes422& out);

} // namespace tavo::builtin
