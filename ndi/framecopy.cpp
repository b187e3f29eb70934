/*
 * Strips the row padding from a video frame by copying its rows into a new buffer, which the
 * caller owns and must free with delete[].
 */
#include "framecopy.h"

#include "tavo_ndi.h"

#include <cstddef>
#include <cstring>

int bytesPerPixel(int fourCC) {
  switch (fourCC) {
  case NDIlib_FourCC_video_type_UYVY:
    return 2;
  case NDIlib_FourCC_video_type_BGRA:
    return 4;
  default:
    return 0;
  }
}

uint8_t* copyPackedFrame(const uint8_t* data, int stride, int fourCC, int width, int height) {
  const int bpp = bytesPerPixel(fourCC);
  if (!data || bpp == 0 || width <= 0 || height <= 0)
    return nullptr;
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bpp);
  const size_t sourceStride = stride > 0 ? static_cast<size_t>(stride) : rowBytes;
  if (sourceStride < rowBytes)
    return nullptr;
  auto* copy = new uint8_t[rowBytes * static_cast<size_t>(height)];
  // Without padding one memcpy takes the whole picture. Otherwise each row is copied alone: a UYVY
  // row of 1920 pixels is 3840 bytes, so a stride of 4096 skips 256.
  if (sourceStride == rowBytes) {
    std::memcpy(copy, data, rowBytes * static_cast<size_t>(height));
  } else {
    for (int y = 0; y < height; ++y)
      std::memcpy(copy + static_cast<size_t>(y) * rowBytes, data + static_cast<size_t>(y) * sourceStride,
                  rowBytes);
  }
  return copy;
}
