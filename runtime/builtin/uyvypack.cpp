/*
 * Converts pictures between three separate planes and packed UYVY, a row at a time, with strides
 * so that rows may be padded. packUyvy is packUyvyPiece followed by finishPacking; the path
 * argument picks the AVX2 row routine or the one that works in 16 pixel blocks and pairs, and both
 * give the same bytes. The AVX2 routine hands what is left of a row to the other. A caller that
 * packs in pieces gives finishPacking the same path it packed with. unpackUyvy is the plain
 * inverse and needs no finishing step.
 */
#include "uyvypack.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if TAVO_HAVE_AVX2
#include <immintrin.h>
#endif

namespace tavo::builtin {

namespace {

// 16 pixels at a time where SSE2 is there (every x86-64), the rest by pairs.
void packRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, int xres, uint8_t* o, int x = 0) {
#if defined(__SSE2__)
  // x may start above 0, when the AVX2 routine passes on its tail. It must be even, since x / 2
  // indexes the chroma. With xres 38 this loop takes pixels 0 to 31 and the pair loop 32 to 37.
  for (; x + 16 <= xres; x += 16) {
    const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
    // Sixteen pixels share 8 U and 8 V samples, so 8 bytes are loaded; a 16 byte load could run
    // past the end of the plane.
    const __m128i cb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2));
    const __m128i cr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2));
    const __m128i chroma = _mm_unpacklo_epi8(cb, cr); // U0 V0 U1 V1 ...
    // Chroma is the first operand, so it lands on the even bytes: U0 Y0 V0 Y1. Swapped operands
    // would give Y0 U0 Y1 V0.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * x), _mm_unpacklo_epi8(chroma, luma));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * x + 16), _mm_unpackhi_epi8(chroma, luma));
  }
#endif
  // Each step reads two luma samples and writes four bytes, which is why xres must be even: with
  // xres 5 the last step would read y[5] and write o[8] to o[11] of a 10 byte row.
  for (; x < xres; x += 2) {
    o[2 * x] = u[x / 2];
    o[2 * x + 1] = y[x];
    o[2 * x + 2] = v[x / 2];
    o[2 * x + 3] = y[x + 1];
  }
}

#if TAVO_HAVE_AVX2
// 32 pixels (64 bytes out) at a time; the tail as above.
TAVO_AVX2 inline void packRowAvx2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int xres,
                                  uint8_t* o) {
  // Streaming stores fault on addresses not aligned to 32 bytes. Each step advances 64 bytes, so
  // the row's start decides for the whole row; rows can differ if outStride is not a multiple of
  // 32.
  const bool stream = (reinterpret_cast<uintptr_t>(o) & 31) == 0;
  int x = 0;
  for (; x + 32 <= xres; x += 32) {
    const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + x));
    const __m128i cb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2));
    const __m128i cr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2));
    // Lane 0 the chroma of pixels 0..15, lane 1 of 16..31: unpacking works within lanes.
    const __m256i chroma = _mm256_set_m128i(_mm_unpackhi_epi8(cb, cr), _mm_unpacklo_epi8(cb, cr));
    const __m256i low = _mm256_unpacklo_epi8(chroma, luma);  // pixels 0..7 | 16..23
    const __m256i high = _mm256_unpackhi_epi8(chroma, luma); // pixels 8..15 | 24..31
    // low holds output bytes 0..15 and 32..47, high 16..31 and 48..63. 0x20 joins the two lower
    // lanes into bytes 0..31, 0x31 the two upper ones into 32..63.
    const __m256i first = _mm256_permute2x128_si256(low, high, 0x20);
    const __m256i second = _mm256_permute2x128_si256(low, high, 0x31);
    __m256i* out = reinterpret_cast<__m256i*>(o + 2 * x);
    if (stream) {
      _mm256_stream_si256(out, first);
      _mm256_stream_si256(out + 1, second);
    } else {
      _mm256_storeu_si256(out, first);
      _mm256_storeu_si256(out + 1, second);
    }
  }
  // For xres 1910 the loop stops at 1888; packRow then does one block of 16 and three pairs.
  if (x < xres)
    packRow(y, u, v, xres, o, x);
}

TAVO_AVX2 void packRowsAvx2(const Planes422& in, int xres, int yres, uint8_t* out, size_t outStride) {
  for (int row = 0; row < yres; ++row)
    packRowAvx2(in.y + size_t(row) * in.yStride, in.u + size_t(row) * in.uStride,
                in.v + size_t(row) * in.vStride, xres, out + size_t(row) * outStride);
}

#endif

} // namespace

// The pointers in `in` and `out` are those of the piece's first row and yres counts the piece's
// rows; the caller does the offsetting. Pass Avx2 only on a CPU that has it, as it is not checked
// here.
void packUyvyPiece(const Planes422& in, int xres, int yres, uint8_t* out, size_t outStride, SimdPath path) {
#if TAVO_HAVE_AVX2
  if (path == SimdPath::Avx2)
    return packRowsAvx2(in, xres, yres, out, outStride);
#endif
  (void)path;
  for (int row = 0; row < yres; ++row)
    packRow(in.y + size_t(row) * in.yStride, in.u + size_t(row) * in.uStride, in.v + size_t(row) * in.vStride,
            xres, out + size_t(row) * outStride);
}

void finishPacking(SimdPath path) {
#if TAVO_HAVE_AVX2
  // Streaming stores are weakly ordered, and the fence orders those of the thread that runs it.
  // Other paths use ordinary stores and need none.
  if (path == SimdPath::Avx2)
    _mm_sfence(); // the streamed stores are seen before the frame is handed on
#endif
  (void)path;
}

void packUyvy(const Planes422& in, int xres, int yres, uint8_t* out, size_t outStride, SimdPath path) {
  packUyvyPiece(in, xres, yres, out, outStride, path);
  finishPacking(path);
}

// The planes are written through the pointers in `out`, though the struct itself is const. An odd
// xres leaves the last column unwritten.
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
