/*
 * Picks the FourCC a received frame is delivered in and converts the frame to it pixel by pixel.
 * Each source pixel is first read as 8-bit YUV or RGB, and the colour matrix runs only when source
 * and target are of different kinds. Planes are found from width and height alone, so the caller
 * must pass a complete frame with buffers large enough for both formats.
 */
#include "pixelconvert.h"

#include "tavo_ndi.h"

#include <algorithm>
#include <cstring>

namespace tavo::builtin {

namespace {

bool hasAlpha(uint32_t fourcc) {
  return fourcc == NDIlib_FourCC_video_type_UYVA || fourcc == NDIlib_FourCC_video_type_PA16 ||
         fourcc == NDIlib_FourCC_video_type_BGRA || fourcc == NDIlib_FourCC_video_type_RGBA;
}

bool isRgb(uint32_t fourcc) {
  return fourcc == NDIlib_FourCC_video_type_BGRA || fourcc == NDIlib_FourCC_video_type_BGRX ||
         fourcc == NDIlib_FourCC_video_type_RGBA || fourcc == NDIlib_FourCC_video_type_RGBX;
}

bool redFirst(uint32_t fourcc) {
  return fourcc == NDIlib_FourCC_video_type_RGBA || fourcc == NDIlib_FourCC_video_type_RGBX;
}

uint8_t clamp8(float v) {
  // The added 0.5 makes the truncating cast round to nearest: 234.6 becomes 235.1, then 235.
  // Results out of range saturate instead of wrapping.
  return uint8_t(std::min(255.0f, std::max(0.0f, v + 0.5f)));
}

// One pixel of any source as 8-bit Y'CbCr (BT.709, limited range) plus alpha,
// or as RGB for RGB sources.
struct Pixel {
  uint8_t y, u, v, a;
};

void rgbToYuv(uint8_t r, uint8_t g, uint8_t b, Pixel& p) {
  // The luma weights sum to 0.8588, so white gives 16 + 219 = 235 and black 16. Each chroma row
  // sums to zero, which puts every grey at 128.
  p.y = clamp8(16.0f + 0.1826f * r + 0.6142f * g + 0.0620f * b);
  p.u = clamp8(128.0f - 0.1006f * r - 0.3386f * g + 0.4392f * b);
  p.v = clamp8(128.0f + 0.4392f * r - 0.3989f * g - 0.0403f * b);
}

void yuvToRgb(const Pixel& p, uint8_t& r, uint8_t& g, uint8_t& b) {
  // Stretches luma back to full range: 235 gives 1.164 * 219 = 254.9, rounded to 255. Luma below
  // 16 goes negative and is clamped to 0.
  const float y = 1.164f * (p.y - 16), u = float(p.u) - 128.0f, v = float(p.v) - 128.0f;
  r = clamp8(y + 1.793f * v);
  g = clamp8(y - 0.213f * u - 0.533f * v);
  b = clamp8(y + 2.112f * u);
}

// Reads pixel (x, y) of a packed frame of a YUV FourCC.
Pixel readYuv(uint32_t fourcc, const uint8_t* in, size_t w, size_t h, size_t x, size_t y) {
  // Two neighbours share chroma, so x is rounded down to even: x = 5 gives pair 4, with U at byte
  // 8 and V at byte 10 of a UYVY line, while its own luma is at byte 11.
  const size_t pair = x & ~size_t(1);
  // Opaque black: formats without alpha keep the 255, and an unlisted FourCC returns it whole.
  Pixel p{16, 128, 128, 255};
  switch (fourcc) {
  case NDIlib_FourCC_video_type_UYVY:
  case NDIlib_FourCC_video_type_UYVA: {
    const uint8_t* row = in + y * w * 2;
    p.u = row[pair * 2];
    p.v = row[pair * 2 + 2];
    p.y = row[x * 2 + 1];
    if (fourcc == NDIlib_FourCC_video_type_UYVA)
      p.a = in[w * h * 2 + y * w + x];
    break;
  }
  case NDIlib_FourCC_video_type_P216:
  case NDIlib_FourCC_video_type_PA16: { // 16-bit little-endian samples: the high byte
    p.y = in[(y * w + x) * 2 + 1];
    // Chroma follows w * h two-byte luma samples and has a line for every picture line, so an
    // alpha plane starts at w * h * 4.
    const uint8_t* uv = in + w * h * 2 + y * w * 2;
    p.u = uv[pair * 2 + 1];
    p.v = uv[pair * 2 + 3];
    if (fourcc == NDIlib_FourCC_video_type_PA16)
      p.a = in[w * h * 4 + (y * w + x) * 2 + 1];
    break;
  }
  case NDIlib_FourCC_video_type_I420:
  case NDIlib_FourCC_video_type_YV12: {
    p.y = in[y * w + x];
    const uint8_t* first = in + w * h;
    const uint8_t* second = first + (w / 2) * (h / 2);
    // Chroma is halved both ways: with w = 4, pixel (3, 2) reads index 1 * 2 + 1 = 3.
    const size_t c = (y / 2) * (w / 2) + x / 2;
    const bool uFirst = fourcc == NDIlib_FourCC_video_type_I420;
    p.u = uFirst ? first[c] : second[c];
    p.v = uFirst ? second[c] : first[c];
    break;
  }
  case NDIlib_FourCC_video_type_NV12: {
    p.y = in[y * w + x];
    const uint8_t* uv = in + w * h + (y / 2) * w;
    p.u = uv[pair];
    p.v = uv[pair + 1];
    break;
  }
  default:
    break;
  }
  return p;
}

} // namespace

uint32_t deliveredFourCC(int colorFormat, uint32_t source) {
  const bool alpha = hasAlpha(source);
  switch (colorFormat) {
  case NDIlib_recv_color_format_UYVY_BGRA:
    return alpha ? NDIlib_FourCC_video_type_BGRA : NDIlib_FourCC_video_type_UYVY;
  case NDIlib_recv_color_format_UYVY_RGBA:
    return alpha ? NDIlib_FourCC_video_type_RGBA : NDIlib_FourCC_video_type_UYVY;
  case NDIlib_recv_color_format_BGRX_BGRA:
    return alpha ? NDIlib_FourCC_video_type_BGRA : NDIlib_FourCC_video_type_BGRX;
  case NDIlib_recv_color_format_RGBX_RGBA:
    return alpha ? NDIlib_FourCC_video_type_RGBA : NDIlib_FourCC_video_type_RGBX;
  default:
    return source; // fastest, best: as sent
  }
}

bool convertFrame(uint32_t source, const uint8_t* in, int xres, int yres, uint32_t target, uint8_t* out) {
  const size_t w = size_t(xres), h = size_t(yres);
  if (source == target) {
    std::memcpy(out, in, w * h * (target == NDIlib_FourCC_video_type_UYVY ? 2 : 4));
    return target == NDIlib_FourCC_video_type_UYVY || isRgb(target);
  }
  const bool toUyvy = target == NDIlib_FourCC_video_type_UYVY;
  if (!toUyvy && !isRgb(target))
    return false;
  const bool outRedFirst = redFirst(target);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      Pixel p;
      uint8_t r = 0, g = 0, b = 0;
      if (isRgb(source)) {
        const uint8_t* s = in + (y * w + x) * 4;
        r = redFirst(source) ? s[0] : s[2];
        g = s[1];
        b = redFirst(source) ? s[2] : s[0];
        p.a = hasAlpha(source) ? s[3] : 255;
        if (toUyvy)
          rgbToYuv(r, g, b, p);
      } else {
        p = readYuv(source, in, w, h, x, y);
        if (!toUyvy)
          yuvToRgb(p, r, g, b);
      }
      if (toUyvy) {
        // Start of the pair's four bytes U Y V Y: pixels 2 and 3 both write into bytes 4 to 7.
        uint8_t* o = out + y * w * 2 + (x & ~size_t(1)) * 2;
        o[(x & 1) ? 3 : 1] = p.y;
        if ((x & 1) == 0) { // chroma of the pair from its first pixel
          o[0] = p.u;
          o[2] = p.v;
        }
      } else {
        uint8_t* o = out + (y * w + x) * 4;
        o[0] = outRedFirst ? r : b;
        o[1] = g;
        o[2] = outRedFirst ? b : r;
        o[3] = p.a;
      }
    }
  }
  return true;
}

} // namespace tavo::builtin
