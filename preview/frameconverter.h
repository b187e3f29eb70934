#pragma once

#include <cstdint>

struct SwsContext;

// Converts one packed frame (UYVY, or 8-bit RGB such as BGRA) to planar YUV
// 4:2:0 of another size with libswscale, BT.709 video range whatever the
// input. The scaling context and the planar buffer are kept while the sizes
// and the format stay the same.
class FrameConverter {
public:
  FrameConverter() = default;
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // Bytes per pixel of a packed NDI FourCC this converter takes; 0 for any
  // other code.
  static int bytesPerPixel(int fourcc);

  // `data` holds `height` rows of width * bytesPerPixel(fourcc) bytes,
  // `stride` bytes apart (0: packed). False (and nothing converted) for an
  // unknown format, an empty size or a stride shorter than a row.
  bool convert(const uint8_t* data, int fourcc, int width, int height, int stride, int outWidth,
               int outHeight);

  // The planes of the last conversion: 0 = Y, 1 = U, 2 = V. Rows are
  // planeStride bytes apart, of which planeWidth bytes are picture.
  const uint8_t* plane(int index) const { return planes[index]; }
  int planeStride(int index) const { return strides[index]; }
  int planeWidth(int index) const { return index == 0 ? outW : (outW + 1) / 2; }
  int planeHeight(int index) const { return index == 0 ? outH : (outH + 1) / 2; }

private:
  SwsContext* context = nullptr;
  int srcFourcc = 0, srcW = 0, srcH = 0, outW = 0, outH = 0;
  uint8_t* buffer = nullptr;
  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int strides[3] = {0, 0, 0};
};
