#include "speedhqdecoder.h"

#include "uyvypack.h"
#include "wireformat.h"

#include <cstring>

#if TAVO_WITH_SPEEDHQ
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}
#endif

namespace tavo::builtin {

#if TAVO_WITH_SPEEDHQ

struct SpeedHqDecoder::State {
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  AVBufferRef* buffer = nullptr; // the packet bytes, read straight from the socket
  int xres = 0, yres = 0;

  ~State() {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_buffer_unref(&buffer);
  }
  bool open(int w, int h) {
    avcodec_free_context(&context);
    xres = yres = 0;
    const AVCodec* codec = avcodec_find_decoder_by_name("speedhq");
    if (!codec)
      return false;
    context = avcodec_alloc_context3(codec);
    if (!context)
      return false;
    context->width = w;
    context->height = h;
    context->codec_tag = MKTAG('S', 'H', 'Q', '2');
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0)
      return false;
    xres = w;
    yres = h;
    return true;
  }
};

SpeedHqDecoder::SpeedHqDecoder()
    : state_(new State) {
  state_->frame = av_frame_alloc();
  state_->packet = av_packet_alloc();
}
SpeedHqDecoder::~SpeedHqDecoder() = default;
bool SpeedHqDecoder::available() {
  return avcodec_find_decoder_by_name("speedhq") != nullptr;
}

uint8_t* SpeedHqDecoder::packetBuffer(size_t size) {
  State& s = *state_;
  const size_t needed = size + AV_INPUT_BUFFER_PADDING_SIZE;
  if (!s.buffer || s.buffer->size < needed || !av_buffer_is_writable(s.buffer)) {
    av_buffer_unref(&s.buffer);
    s.buffer = av_buffer_alloc(needed + needed / 4); // unfilled: a lying header costs no memory
  }
  return s.buffer ? s.buffer->data : nullptr;
}

bool SpeedHqDecoder::decode(size_t size, int xres, int yres, uint8_t* out, int outStride) {
  State& s = *state_;
  if (!s.buffer || !s.frame || !s.packet || s.buffer->size < size + AV_INPUT_BUFFER_PADDING_SIZE)
    return false;
  const wire::CodedSize coded = wire::speedHqCodedSize(xres, yres);
  if ((s.xres != coded.width || s.yres != coded.height) && !s.open(coded.width, coded.height))
    return false;
  memset(s.buffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  av_packet_unref(s.packet);
  s.packet->buf = av_buffer_ref(s.buffer);
  if (!s.packet->buf)
    return false;
  s.packet->data = s.buffer->data;
  s.packet->size = int(size);
  const int sent = avcodec_send_packet(s.context, s.packet);
  av_packet_unref(s.packet);
  if (sent < 0)
    return false;
  if (avcodec_receive_frame(s.context, s.frame) < 0)
    return false;
  const AVFrame* f = s.frame;
  bool ok = f->format == AV_PIX_FMT_YUV422P && f->width >= xres && f->height >= yres;
  if (ok)
    packUyvy(Planes422{f->data[0], f->data[1], f->data[2], size_t(f->linesize[0]), size_t(f->linesize[1]),
                       size_t(f->linesize[2])},
             xres, yres, out, size_t(outStride));
  av_frame_unref(s.frame);
  return ok;
}

#else // built without SpeedHQ

struct SpeedHqDecoder::State {};
SpeedHqDecoder::SpeedHqDecoder() = default;
SpeedHqDecoder::~SpeedHqDecoder() = default;
bool SpeedHqDecoder::available() {
  return false;
}
uint8_t* SpeedHqDecoder::packetBuffer(size_t) {
  return nullptr;
}
bool SpeedHqDecoder::decode(size_t, int, int, uint8_t*, int) {
  return false;
}

#endif

} // namespace tavo::builtin
