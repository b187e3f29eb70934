/*
 * Turns one compressed packet at a time into UYVY, either with the built-in decoder or through
 * libavcodec, as chosen at construction. The caller asks packetBuffer() for space, fills it, then
 * calls decode() with the number of bytes written; both engines read that same buffer without
 * copying it first. When SpeedHQ is compiled out, stubs keep the interface and report failure.
 */
#include "speedhqdecoder.h"

#include "speedhq422decoder.h"
#include "uyvypack.h"
#include "wireformat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if TAVO_WITH_SPEEDHQ
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}
#endif

namespace tavo::builtin {

#if TAVO_WITH_SPEEDHQ

namespace {

SpeedHqDecoder::Engine engineFromEnvironment() {
  const char* name = std::getenv("TAVO_NDI_SPEEDHQ_DECODER");
  // The match is exact: unset or any other value selects the built-in engine.
  return name && std::strcmp(name, "libavcodec") == 0 ? SpeedHqDecoder::Engine::Libavcodec
                                                      : SpeedHqDecoder::Engine::Builtin;
}

// Zeroed bytes after every packet: what either decoder may read past it.
constexpr size_t kPadding = std::max<size_t>(AV_INPUT_BUFFER_PADDING_SIZE, SpeedHq422Decoder::kPadding);

} // namespace

struct SpeedHqDecoder::State {
  Engine engine;
  SpeedHq422Decoder builtin;
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  AVBufferRef* buffer = nullptr; // the packet bytes, read straight from the socket
  // The coded size the libavcodec context is open for; 0 x 0 means none is.
  int xres = 0, yres = 0;

  explicit State(Engine e)
      : engine(e) {}
  ~State() {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_buffer_unref(&buffer);
  }
  bool open(int w, int h) {
    avcodec_free_context(&context);
    // Cleared first and set only after a successful open, so a failed attempt is retried on the
    // next packet.
    xres = yres = 0;
    const AVCodec* codec = avcodec_find_decoder_by_name("speedhq");
    if (!codec)
      return false;
    context = avcodec_alloc_context3(codec);
    if (!context)
      return false;
    context->width = w;
    context->height = h;
    // libavcodec's speedhq decoder picks the chroma subsampling from this tag.
    context->codec_tag = MKTAG('S', 'H', 'Q', '2');
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0)
      return false;
    xres = w;
    yres = h;
    return true;
  }
  bool decodeWithLibavcodec(size_t size, int xres, int yres, uint8_t* out, int outStride);
};

SpeedHqDecoder::SpeedHqDecoder()
    : SpeedHqDecoder(engineFromEnvironment()) {}
SpeedHqDecoder::SpeedHqDecoder(Engine engine)
    : state_(new State(engine)) {
  if (engine == Engine::Libavcodec) {
    state_->frame = av_frame_alloc();
    state_->packet = av_packet_alloc();
  }
}
// Defaulted here because unique_ptr needs the complete State to delete it.
SpeedHqDecoder::~SpeedHqDecoder() = default;
bool SpeedHqDecoder::available() {
  return true;
}

uint8_t* SpeedHqDecoder::packetBuffer(size_t size) {
  State& s = *state_;
  const size_t needed = size + kPadding;
  // The buffer is replaced when it is too small or when libavcodec still holds a reference to it,
  // since writing would then change bytes in use. The extra quarter spares reallocations as
  // packets grow: a need of 1000 bytes allocates 1250. A pointer from an earlier call may
  // therefore no longer be valid.
  if (!s.buffer || s.buffer->size < needed || !av_buffer_is_writable(s.buffer)) {
    av_buffer_unref(&s.buffer);
    s.buffer = av_buffer_alloc(needed + needed / 4); // unfilled: a lying header costs no memory
  }
  return s.buffer ? s.buffer->data : nullptr;
}

bool SpeedHqDecoder::decode(size_t size, int xres, int yres, uint8_t* out, int outStride) {
  State& s = *state_;
  if (!s.buffer || s.buffer->size < size + kPadding)
    return false;
  // A reused buffer can hold the tail of a longer earlier packet here.
  std::memset(s.buffer->data + size, 0, kPadding);
  if (s.engine == Engine::Libavcodec)
    return s.decodeWithLibavcodec(size, xres, yres, out, outStride);
  const wire::CodedSize coded = wire::speedHqCodedSize(xres, yres);
  return s.builtin.decode(s.buffer->data, size, coded.width, coded.height, xres, yres, out,
                          size_t(outStride));
}

bool SpeedHqDecoder::State::decodeWithLibavcodec(size_t size, int w, int h, uint8_t* out, int outStride) {
  if (!frame || !packet)
    return false;
  const wire::CodedSize coded = wire::speedHqCodedSize(w, h);
  if ((xres != coded.width || yres != coded.height) && !open(coded.width, coded.height))
    return false;
  av_packet_unref(packet);
  // The packet shares the buffer by reference count; the unref after sending gives up this
  // reference, leaving only those the decoder itself keeps.
  packet->buf = av_buffer_ref(buffer);
  if (!packet->buf)
    return false;
  packet->data = buffer->data;
  packet->size = int(size);
  const int sent = avcodec_send_packet(context, packet);
  av_packet_unref(packet);
  if (sent < 0)
    return false;
  if (avcodec_receive_frame(context, frame) < 0)
    return false;
  const AVFrame* f = frame;
  // The frame has the coded size, which may exceed the picture, so larger is accepted and only the
  // top-left w x h is packed.
  const bool ok = f->format == AV_PIX_FMT_YUV422P && f->width >= w && f->height >= h;
  if (ok)
    packUyvy(Planes422{f->data[0], f->data[1], f->data[2], size_t(f->linesize[0]), size_t(f->linesize[1]),
                       size_t(f->linesize[2])},
             w, h, out, size_t(outStride));
  av_frame_unref(frame);
  return ok;
}

#else // built without SpeedHQ

struct SpeedHqDecoder::State {};
SpeedHqDecoder::SpeedHqDecoder() = default;
SpeedHqDecoder::SpeedHqDecoder(Engine) {}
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
