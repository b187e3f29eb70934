// Where the planes of a video frame lie in memory, for each FourCC: in the
// caller's buffer (its line stride) and on the wire (lines packed tight).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::builtin {

struct Plane {
  int rows = 0;
  size_t rowBytes = 0; // bytes of picture per row
  size_t stride = 0;   // bytes from one row to the next in the caller's buffer
  size_t offset = 0;   // of the plane's first row in the caller's buffer
};

struct FrameLayout {
  int planeCount = 0;
  Plane planes[3];
};

// Layout of a frame with this line stride (0: packed); planeCount 0 for an
// unknown FourCC or a size the format cannot hold.
FrameLayout frameLayout(uint32_t fourcc, int xres, int yres, int lineStride);
// The caller's buffer size the layout spans.
size_t layoutSpan(const FrameLayout& layout);

// Copies a frame laid out as `layout` into `out`, lines packed tight.
void packFrame(const uint8_t* in, const FrameLayout& layout, uint8_t* out);

} // namespace tavo::builtin
