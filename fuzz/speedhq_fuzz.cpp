// A SpeedHQ packet as a receiver decodes it: the first two bytes choose the
// picture size, the rest is the packet. Our decoder reads nothing outside the
// packet and its padding (the sanitizers watch an exact-size buffer), its
// plain and AVX2 paths agree, and a packet it accepts is one libavcodec
// decodes to the same pixels.
#include "simdpath.h"
#include "speedhq422decoder.h"
#include "uyvypack.h"
#include "wireformat.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace tavo::builtin;

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "speedhq_fuzz: %s\n", what);
    std::abort();
  }
}

bool decodeOurs(const uint8_t* packet, size_t size, int xres, int yres, SimdPath path,
                std::vector<uint8_t>& out) {
  // Exactly the packet and the padding the decoder may read.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size + SpeedHq422Decoder::kPadding]);
  std::memcpy(bytes.get(), packet, size);
  std::memset(bytes.get() + size, 0xa5, SpeedHq422Decoder::kPadding);
  out.assign(size_t(xres) * size_t(yres) * 2, 0);
  const wire::CodedSize coded = wire::speedHqCodedSize(xres, yres);
  static SpeedHq422Decoder plain(SimdPath::Plain), avx2(SimdPath::Avx2); // reused, as in a receiver
  return (path == SimdPath::Avx2 ? avx2 : plain)
      .decode(bytes.get(), size, coded.width, coded.height, xres, yres, out.data(), size_t(xres) * 2);
}

bool decodeLibavcodec(const uint8_t* packet, size_t size, int xres, int yres, std::vector<uint8_t>& out) {
  const wire::CodedSize coded = wire::speedHqCodedSize(xres, yres);
  const AVCodec* codec = avcodec_find_decoder_by_name("speedhq");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = coded.width;
  context->height = coded.height;
  context->codec_tag = MKTAG('S', 'H', 'Q', '2');
  context->thread_count = 1;
  std::vector<uint8_t> padded(packet, packet + size);
  padded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  AVPacket* p = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  p->data = padded.data();
  p->size = int(size);
  const bool ok = avcodec_open2(context, codec, nullptr) >= 0 && avcodec_send_packet(context, p) >= 0 &&
                  avcodec_receive_frame(context, frame) >= 0;
  if (ok) {
    out.assign(size_t(xres) * size_t(yres) * 2, 0);
    packUyvy(Planes422{frame->data[0], frame->data[1], frame->data[2], size_t(frame->linesize[0]),
                       size_t(frame->linesize[1]), size_t(frame->linesize[2])},
             xres, yres, out.data(), size_t(xres) * 2, SimdPath::Plain);
  }
  av_frame_free(&frame);
  av_packet_free(&p);
  avcodec_free_context(&context);
  return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const int xres = 2 * (1 + data[0] % 64); // up to 8 macroblocks wide
  const int yres = 1 + data[1] % 96;
  const uint8_t* packet = data + 2;
  const size_t packetSize = size - 2;

  std::vector<uint8_t> plain, avx2, theirs;
  const bool ok = decodeOurs(packet, packetSize, xres, yres, SimdPath::Plain, plain);
  if (cpuHasAvx2()) {
    require(decodeOurs(packet, packetSize, xres, yres, SimdPath::Avx2, avx2) == ok,
            "the paths disagree on success");
    require(!ok || avx2 == plain, "the paths decode differently");
  }
  if (ok) {
    require(decodeLibavcodec(packet, packetSize, xres, yres, theirs), "accepted what libavcodec refuses");
    require(theirs == plain, "decoded differently from libavcodec");
  }
  return 0;
}
