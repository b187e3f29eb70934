/*
 * Scales and converts one packed frame into three planes of a single buffer, which the next
 * conversion overwrites. convert() checks its input, renews the scaling context only when the
 * format or a size changed and the buffer only when the output size changed, then scales. The
 * remembered sizes are set last and zeroed when a setup step fails, so the next call sets up
 * again.
 */
#include "frameconverter.h"

#include "tavo_ndi.h"

extern "C" {
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

// Rows and planes start on this boundary, so libswscale's vector code runs.
constexpr int RowAlignment = 32;

// Rounds up to a multiple of RowAlignment, which must be a power of two for the mask to work: 960
// stays 960, 961 becomes 992.
int aligned(int bytes) {
  return (bytes + RowAlignment - 1) & ~(RowAlignment - 1);
}

AVPixelFormat pixelFormat(int fourcc) {
  switch (fourcc) {
  case NDIlib_FourCC_video_type_UYVY:
    return AV_PIX_FMT_UYVY422;
  case NDIlib_FourCC_video_type_BGRA:
    return AV_PIX_FMT_BGRA;
  case NDIlib_FourCC_video_type_BGRX:
    return AV_PIX_FMT_BGR0;
  case NDIlib_FourCC_video_type_RGBA:
    return AV_PIX_FMT_RGBA;
  case NDIlib_FourCC_video_type_RGBX:
    return AV_PIX_FMT_RGB0;
  default:
    return AV_PIX_FMT_NONE;
  }
}

} // namespace

FrameConverter::~FrameConverter() {
  sws_freeContext(context);
  av_free(buffer);
}

int FrameConverter::bytesPerPixel(int fourcc) {
  const AVPixelFormat format = pixelFormat(fourcc);
  if (format == AV_PIX_FMT_NONE)
    return 0;
  return format == AV_PIX_FMT_UYVY422 ? 2 : 4;
}

bool FrameConverter::convert(const uint8_t* data, int fourcc, int width, int height, int stride, int outWidth,
                             int outHeight) {
  const AVPixelFormat format = pixelFormat(fourcc);
  if (!data || format == AV_PIX_FMT_NONE || width < 1 || height < 1 || outWidth < 1 || outHeight < 1)
    return false;
  const int rowBytes = width * bytesPerPixel(fourcc);
  if (stride == 0)
    stride = rowBytes;
  if (stride < rowBytes)
    return false;

  if (fourcc != srcFourcc || width != srcW || height != srcH || outWidth != outW || outHeight != outH) {
    // Frees the old context when the parameters differ, so the result has to replace the member
    // even when it is null.
    context = sws_getCachedContext(context, width, height, format, outWidth, outHeight, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context) {
      srcFourcc = srcW = srcH = outW = outH = 0;
      return false;
    }
    // RGB input is encoded like the YUV frames (BT.709, video range), so one
    // shader draws both; YUV input passes through unchanged.
    if (format != AV_PIX_FMT_UYVY422) {
      const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
      // Source range 1 is full range, destination range 0 is video range. Brightness 0 and 1 <<
      // 16, which is 1.0 in 16.16 fixed point, leave the picture's levels and saturation alone.
      sws_setColorspaceDetails(context, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    if (outWidth != outW || outHeight != outH) {
      // Odd sizes round up so the last column and row keep their chroma: a width of 641 gives 321
      // chroma bytes in a stride of 352.
      const int chromaWidth = (outWidth + 1) / 2, chromaHeight = (outHeight + 1) / 2;
      strides[0] = aligned(outWidth);
      strides[1] = strides[2] = aligned(chromaWidth);
      const size_t lumaBytes = size_t(strides[0]) * size_t(outHeight);
      const size_t chromaBytes = size_t(strides[1]) * size_t(chromaHeight);
      av_free(buffer);
      buffer = static_cast<uint8_t*>(av_malloc(lumaBytes + 2 * chromaBytes));
      if (!buffer) {
        srcFourcc = srcW = srcH = outW = outH = 0;
        return false;
      }
      // Each plane's size is a multiple of its aligned stride, so the planes that follow start
      // aligned too.
      planes[0] = buffer;
      planes[1] = buffer + lumaBytes;
      planes[2] = planes[1] + chromaBytes;
    }
    srcFourcc = fourcc;
    srcW = width;
    srcH = height;
    outW = outWidth;
    outH = outHeight;
  }

  const uint8_t* const src[1] = {data};
  const int srcStride[1] = {stride};
  sws_scale(context, src, srcStride, 0, height, planes, strides);
  return true;
}
