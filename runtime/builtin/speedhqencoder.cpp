/*
 * Compresses UYVY frames one at a time: encode() opens or reuses a libavcodec context, unpacks the
 * picture into a planar 4:2:2 frame, pads it to the coded size and collects one packet. data() and
 * size() then expose that packet, which State owns and the next encode() releases or replaces.
 * When SpeedHQ is compiled out, stubs keep the interface and report failure.
 */
#include "speedhqencoder.h"

#include "uyvypack.h"
#include "wireformat.h"

#include <cstring>

#include <cstdlib>

#if TAVO_WITH_SPEEDHQ
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}
#endif

namespace tavo::builtin {

namespace {
// Full-bandwidth quality: see docs/protocol.md for what it gives.
constexpr int kDefaultQuantiser = 3;
} // namespace

int SpeedHqEncoder::quantiser() {
  // The environment is read once per process, on the first call. Text that is not a number gives 0
  // from atoi and, like 40, falls outside 1..31, so both yield the default of 3.
  static const int q = [] {
    const char* text = std::getenv("TAVO_NDI_SPEEDHQ_Q");
    const int value = text ? std::atoi(text) : 0;
    return value >= 1 && value <= 31 ? value : kDefaultQuantiser;
  }();
  return q;
}

#if TAVO_WITH_SPEEDHQ

namespace {

// Fills the coded picture beyond xres x yres with its last column and line.
void padPlanes(const Planes422& p, int xres, int yres, int width, int height) {
  // Columns are extended before lines, so the line copies below also fill the bottom right corner.
  // With xres 1900 and a coded width of 1904, luma column 1899 is repeated into 1900..1903 and
  // chroma column 949 into 950 and 951.
  if (width > xres) {
    for (int row = 0; row < yres; ++row) {
      uint8_t* y = p.y + size_t(row) * p.yStride;
      uint8_t* u = p.u + size_t(row) * p.uStride;
      uint8_t* v = p.v + size_t(row) * p.vStride;
      std::memset(y + xres, y[xres - 1], size_t(width - xres));
      std::memset(u + xres / 2, u[xres / 2 - 1], size_t(width - xres) / 2);
      std::memset(v + xres / 2, v[xres / 2 - 1], size_t(width - xres) / 2);
    }
  }
  // 4:2:2 halves only the width, so chroma has as many lines as luma and all three planes share
  // this loop.
  for (int row = yres; row < height; ++row) {
    std::memcpy(p.y + size_t(row) * p.yStride, p.y + size_t(yres - 1) * p.yStride, size_t(width));
    std::memcpy(p.u + size_t(row) * p.uStride, p.u + size_t(yres - 1) * p.uStride, size_t(width) / 2);
    std::memcpy(p.v + size_t(row) * p.vStride, p.v + size_t(yres - 1) * p.vStride, size_t(width) / 2);
  }
}

} // namespace

struct SpeedHqEncoder::State {
  // Must stay the first member: the constructor sets it by position in State{quantiser}.
  int quantiser;
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int xres = 0, yres = 0;
  // Not cleared by reset(), so timestamps keep rising when a new size reopens the encoder.
  int64_t pts = 0;

  ~State() { reset(); }
  void reset() {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
    xres = yres = 0;
  }
  bool open(int w, int h, int rateN, int rateD) {
    reset();
    const AVCodec* codec = avcodec_find_encoder_by_name("speedhq");
    if (!codec)
      return false;
    context = avcodec_alloc_context3(codec);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!context || !frame || !packet)
      return false;
    context->width = w;
    context->height = h;
    context->pix_fmt = AV_PIX_FMT_YUV422P;
    // The duration of one frame, the inverse of the rate: 60/1 frames per second gives 1/60, which
    // lets pts simply count frames.
    context->time_base = AVRational{rateD, rateN};
    context->thread_count = 1;
    // Asks for a constant quantiser instead of a target bitrate; libavcodec expects the value in
    // lambda units, hence the FF_QP2LAMBDA factor.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * quantiser;
    if (avcodec_open2(context, codec, nullptr) < 0)
      return false;
    frame->format = AV_PIX_FMT_YUV422P;
    frame->width = w;
    frame->height = h;
    if (av_frame_get_buffer(frame, 0) < 0)
      return false;
    // Recorded only once everything has succeeded, so after a failure the size stays 0 x 0 and the
    // next encode() opens again.
    xres = w;
    yres = h;
    return true;
  }
};

SpeedHqEncoder::SpeedHqEncoder(int quantiser)
    : state_(new State{quantiser}) {}
SpeedHqEncoder::~SpeedHqEncoder() = default;
bool SpeedHqEncoder::available() {
  return avcodec_find_encoder_by_name("speedhq") != nullptr;
}

bool SpeedHqEncoder::encode(const uint8_t* uyvy, int stride, int xres, int yres, int rateN, int rateD) {
  State& s = *state_;
  const wire::CodedSize coded = wire::speedHqCodedSize(xres, yres);
  // Only a change of coded size reopens the encoder; a new frame rate alone does not take effect.
  // A rate part that is not positive falls back to 60 or 1.
  if ((s.xres != coded.width || s.yres != coded.height) &&
      !s.open(coded.width, coded.height, rateN > 0 ? rateN : 60, rateD > 0 ? rateD : 1))
    return false;
  // The encoder may still reference the last frame's buffers, in which case this gives the frame
  // new ones. The plane pointers must therefore be taken afterwards.
  if (av_frame_make_writable(s.frame) < 0)
    return false;
  const Planes422 planes{s.frame->data[0],
                         s.frame->data[1],
                         s.frame->data[2],
                         size_t(s.frame->linesize[0]),
                         size_t(s.frame->linesize[1]),
                         size_t(s.frame->linesize[2])};
  unpackUyvy(uyvy, size_t(stride), xres, yres, planes);
  padPlanes(planes, xres, yres, coded.width, coded.height);
  s.frame->pts = s.pts++;
  s.frame->quality = s.context->global_quality;
  av_packet_unref(s.packet);
  if (avcodec_send_frame(s.context, s.frame) < 0)
    return false;
  return avcodec_receive_packet(s.context, s.packet) == 0;
}

const uint8_t* SpeedHqEncoder::data() const {
  // There is no packet before the first encode() opens the encoder.
  return state_->packet ? state_->packet->data : nullptr;
}
size_t SpeedHqEncoder::size() const {
  return state_->packet ? size_t(state_->packet->size) : 0;
}

#else // built without SpeedHQ

struct SpeedHqEncoder::State {};
SpeedHqEncoder::SpeedHqEncoder(int) {}
SpeedHqEncoder::~SpeedHqEncoder() = default;
bool SpeedHqEncoder::available() {
  return false;
}
bool SpeedHqEncoder::encode(const uint8_t*, int, int, int, int, int) {
  return false;
}
const uint8_t* SpeedHqEncoder::data() const {
  return nullptr;
}
size_t SpeedHqEncoder::size() const {
  return 0;
}

#endif

} // namespace tavo::builtin
