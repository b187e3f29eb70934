/*
 * Works out where each plane of a video frame starts, how long its rows are and how far apart they
 * lie, then measures or packs a frame from that description. frameLayout goes through the format
 * twice, first for the row size and then for the list of planes. layoutSpan and packFrame rely on
 * its result alone, so a layout without planes gives a span of 0 and copies nothing.
 */
#include "framelayout.h"

#include "tavo_ndi.h"
#include "wireformat.h"

#include <cstring>

namespace tavo::builtin {

FrameLayout frameLayout(uint32_t fourcc, int xres, int yres, int lineStride) {
  FrameLayout layout;
  // A raw size of 0 refuses the frame here, before the dimensions are cast to unsigned types.
  if (wire::rawFrameSize(fourcc, xres, yres) == 0 || lineStride < 0)
    return layout;
  const size_t w = size_t(xres);
  size_t lumaRow = 0;
  switch (fourcc) {
  case NDIlib_FourCC_video_type_YV12:
  case NDIlib_FourCC_video_type_I420:
  case NDIlib_FourCC_video_type_NV12:
    lumaRow = w;
    break;
  case NDIlib_FourCC_video_type_BGRA:
  case NDIlib_FourCC_video_type_BGRX:
  case NDIlib_FourCC_video_type_RGBA:
  case NDIlib_FourCC_video_type_RGBX:
    lumaRow = 4 * w;
    break;
  default:
    lumaRow = 2 * w;
    break; // UYVY, UYVA, P216, PA16
  }
  const size_t stride = lineStride ? size_t(lineStride) : lumaRow;
  // Rows closer together than their own length would overlap, so such a stride yields the empty
  // layout.
  if (stride < lumaRow)
    return layout;
  // Appends a plane right behind the previous one, whose last row counts with its full stride.
  // Packed I420 at 1920x1080 gets offsets 0, 2073600 and 2592000.
  auto add = [&layout](int rows, size_t rowBytes, size_t planeStride) {
    size_t offset = 0;
    if (layout.planeCount > 0) {
      const Plane& last = layout.planes[layout.planeCount - 1];
      offset = last.offset + last.stride * size_t(last.rows);
    }
    layout.planes[layout.planeCount++] = Plane{rows, rowBytes, planeStride, offset};
  };
  switch (fourcc) {
  case NDIlib_FourCC_video_type_UYVA: // UYVY, then an 8-bit alpha plane
    add(yres, lumaRow, stride);
    // Alpha takes one byte per pixel against two in UYVY, so its stride is half: 4096 gives 2048.
    add(yres, w, stride / 2);
    break;
  case NDIlib_FourCC_video_type_P216: // 16-bit Y, then interleaved 16-bit UV
    add(yres, lumaRow, stride);
    add(yres, lumaRow, stride);
    break;
  case NDIlib_FourCC_video_type_PA16: // P216, then a 16-bit alpha plane
    add(yres, lumaRow, stride);
    add(yres, lumaRow, stride);
    add(yres, lumaRow, stride);
    break;
  case NDIlib_FourCC_video_type_YV12: // Y, then V and U at half size
  case NDIlib_FourCC_video_type_I420: // Y, then U and V at half size
    add(yres, lumaRow, stride);
    add(yres / 2, w / 2, stride / 2);
    add(yres / 2, w / 2, stride / 2);
    break;
  case NDIlib_FourCC_video_type_NV12: // Y, then interleaved UV at half height
    add(yres, lumaRow, stride);
    add(yres / 2, lumaRow, stride);
    break;
  default:
    add(yres, lumaRow, stride);
    break;
  }
  return layout;
}

size_t layoutSpan(const FrameLayout& layout) {
  if (layout.planeCount == 0)
    return 0;
  const Plane& last = layout.planes[layout.planeCount - 1];
  // The last row counts only its picture bytes, so no padding is required behind it. UYVY at
  // 1920x1080 with stride 4096 spans 4096 * 1079 + 3840 = 4423424 bytes.
  return last.offset + last.stride * size_t(last.rows - 1) + last.rowBytes;
}

void packFrame(const uint8_t* in, const FrameLayout& layout, uint8_t* out) {
  for (int p = 0; p < layout.planeCount; ++p) {
    const Plane& plane = layout.planes[p];
    const uint8_t* row = in + plane.offset;
    // Without padding the plane is one contiguous run and a single copy does it.
    if (plane.stride == plane.rowBytes) {
      std::memcpy(out, row, plane.rowBytes * size_t(plane.rows));
      out += plane.rowBytes * size_t(plane.rows);
      continue;
    }
    for (int y = 0; y < plane.rows; ++y) {
      std::memcpy(out, row, plane.rowBytes);
      out += plane.rowBytes;
      row += plane.stride;
    }
  }
}

} // namespace tavo::builtin
