#include "uyvypack.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavo::builtin {

namespace {

// 16 pixels at a time where SSE2 is there (every x86-64), the rest by pairs.
int packRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, int xres, uint8_t* o) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= xres; x += 16) {
    const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
    const __m128i cb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2));
    const __m128i cr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2));
    const __m128i chroma = _mm_unpacklo_epi8(cb, cr); // U0 V0 U1 V1 ...
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * x), _mm_unpacklo_epi8(chroma, luma));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * x + 16), _mm_unpackhi_epi8(chroma, luma));
  }
#endif
  for (; x < xres; x += 2) {
    o[2 * x] = u[x / 2];
    o[2 * x + 1] = y[x];
    o[2 * x + 2] = v[x / 2];
    o[2 * x + 3] = y[x + 1];
  }
  return x;
}

} // namespace

void packUyvy(const Planes422& in, int xres, int yres, uint8_t* out, size_t outStride) {
  for (int row = 0; row < yres; ++row)
    packRow(in.y + size_t(row) * in.yStride, in.u + size_t(row) * in.uStride, in.v + size_t(row) * in.vStride,
            xres, out + size_t(row) * outStride);
}

void unpackUyvy(const uint8_t* in, size_t inStride, int xres, int yres, const Planes422& out) {
  for (int row = 0; row < yres; ++row) {
    const uint8_t* p = in + size_t(row) * inStride;
    uint8_t* y = out.y + size_t(row) * out.yStride;
    uint8_t* u = out.u + size_t(row) * out.uStride;
    uint8_t* v = out.v + size_t(row) * out.vStride;
    for (int x = 0; x < xres / 2; ++x) {
      u[x] = p[0];
      y[2 * x] = p[1];
      v[x] = p[2];
      y[2 * x + 1] = p[3];
      p += 4;
    }
  }
}

} // namespace tavo::builtin
