// The stream a receiver or sender reads from its peer: a run of messages,
// each checked as the peers check them, then delivered as the receiver
// delivers video (every colour format, raw and SpeedHQ).
#include "framelayout.h"
#include "pixelconvert.h"
#include "speedhqdecoder.h"
#include "tavo_ndi.h"
#include "wireformat.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tavo::builtin;

namespace {

// Decoding costs grow with the picture, not with the input: keep it quick.
constexpr int64_t kMaxDecodedPixels = 1 << 18;

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "stream_fuzz: %s\n", what);
    std::abort();
  }
}

// The writers must give back what the parsers accepted.
void checkRewrite(const wire::ParsedMessage& message) {
  uint8_t out[wire::kMaxMessageHeaderSize];
  wire::ParsedMessage again;
  switch (wire::MessageType(message.header.type)) {
  case wire::MessageType::Video: {
    const size_t n = wire::writeVideoHeader(out, message.video);
    require(wire::parseMessageHeader(out, n, again.header) == wire::Error::Ok, "video: common header");
    const wire::VideoHeader& a = message.video;
    wire::VideoHeader& b = again.video;
    require(wire::parseVideoHeader(out + wire::kCommonHeaderSize, again.header.headerSize,
                                   again.header.payloadSize, b) == wire::Error::Ok,
            "video: rewritten header refused");
    require(a.fourcc == b.fourcc && a.xres == b.xres && a.yres == b.yres && a.frameRateN == b.frameRateN &&
                a.frameRateD == b.frameRateD && a.aspect == b.aspect && a.frameFormat == b.frameFormat &&
                a.codec == b.codec && a.timecode == b.timecode && a.timestamp == b.timestamp &&
                a.sequence == b.sequence && a.dataSize == b.dataSize && a.metadataSize == b.metadataSize,
            "video: rewritten header differs");
    break;
  }
  case wire::MessageType::Audio: {
    const size_t n = wire::writeAudioHeader(out, message.audio);
    require(wire::parseMessageHeader(out, n, again.header) == wire::Error::Ok, "audio: common header");
    require(again.header.payloadSize == message.header.payloadSize, "audio: payload size differs");
    const wire::AudioHeader& a = message.audio;
    wire::AudioHeader& b = again.audio;
    require(wire::parseAudioHeader(out + wire::kCommonHeaderSize, again.header.headerSize,
                                   again.header.payloadSize, b) == wire::Error::Ok,
            "audio: rewritten header refused");
    require(a.sampleRate == b.sampleRate && a.channels == b.channels && a.samples == b.samples &&
                a.metadataSize == b.metadataSize && a.timecode == b.timecode && a.timestamp == b.timestamp &&
                a.sequence == b.sequence,
            "audio: rewritten header differs");
    break;
  }
  default:
    break;
  }
}

// What the receiver does with a video frame whose payload has arrived.
void deliverVideo(const wire::VideoHeader& v, const uint8_t* payload, SpeedHqDecoder& decoder) {
  require(uint64_t(v.dataSize) + v.metadataSize <= wire::kMaxPayloadSize, "video: payload over the limit");
  // Exact-size copies, so that reading past the frame data is caught.
  const std::vector<uint8_t> data(payload, payload + v.dataSize);
  const uint32_t source =
      v.codec == wire::Codec::SpeedHq422 ? uint32_t(NDIlib_FourCC_video_type_UYVY) : v.fourcc;
  const int colorFormats[] = {NDIlib_recv_color_format_BGRX_BGRA, NDIlib_recv_color_format_UYVY_BGRA,
                              NDIlib_recv_color_format_RGBX_RGBA, NDIlib_recv_color_format_UYVY_RGBA,
                              NDIlib_recv_color_format_fastest,   NDIlib_recv_color_format_best};
  std::vector<uint32_t> done;
  std::vector<uint8_t> uyvy;
  for (int colorFormat : colorFormats) {
    const uint32_t target = deliveredFourCC(colorFormat, source);
    bool seen = false;
    for (uint32_t t : done)
      seen = seen || t == target;
    if (seen)
      continue;
    done.push_back(target);
    const uint64_t frameSize = wire::rawFrameSize(target, v.xres, v.yres);
    const FrameLayout layout = frameLayout(target, v.xres, v.yres, 0);
    if (frameSize == 0 || layout.planeCount == 0)
      continue; // refused cleanly
    require(layoutSpan(layout) <= frameSize, "layout larger than the frame");
    std::vector<uint8_t> frame(frameSize);
    if (v.codec == wire::Codec::Raw) {
      if (target == v.fourcc) {
        require(v.dataSize <= frameSize, "raw data larger than the frame it is read into");
        std::memcpy(frame.data(), data.data(), v.dataSize);
      } else {
        convertFrame(v.fourcc, data.data(), v.xres, v.yres, target, frame.data());
      }
      continue;
    }
    if (int64_t(v.xres) * v.yres > kMaxDecodedPixels || !SpeedHqDecoder::available())
      continue;
    if (uyvy.empty()) {
      uint8_t* packet = decoder.packetBuffer(v.dataSize);
      require(packet != nullptr, "no packet buffer");
      std::memcpy(packet, data.data(), v.dataSize);
      uyvy.resize(size_t(v.xres) * size_t(v.yres) * 2);
      if (!decoder.decode(v.dataSize, v.xres, v.yres, uyvy.data(), v.xres * 2))
        return; // a bad compressed frame: the receiver reports it
    }
    if (target == NDIlib_FourCC_video_type_UYVY)
      require(frame.size() == uyvy.size(), "decoded frame size differs");
    else
      convertFrame(NDIlib_FourCC_video_type_UYVY, uyvy.data(), v.xres, v.yres, target, frame.data());
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SpeedHqDecoder decoder; // reused across frames, as in a receiver
  // The header parser on its own, as a receiver reads it off the socket.
  wire::MessageHeader common;
  wire::parseMessageHeader(data, size, common);

  size_t at = 0;
  for (int count = 0; at < size && count < 64; ++count) {
    wire::ParsedMessage message;
    if (wire::parseMessage(data + at, size - at, message) != wire::Error::Ok)
      break;
    const size_t length = wire::kCommonHeaderSize + message.header.headerSize + message.header.payloadSize;
    require(length <= size - at, "message runs past the input");
    require(message.payload == data + at + wire::kCommonHeaderSize + message.header.headerSize,
            "payload in the wrong place");
    checkRewrite(message);
    switch (wire::MessageType(message.header.type)) {
    case wire::MessageType::Video:
      deliverVideo(message.video, message.payload, decoder);
      break;
    case wire::MessageType::Audio: // the receiver finds the metadata after the samples
      require(message.audio.metadataSize <= message.header.payloadSize, "audio: metadata past the payload");
      require(uint64_t(message.audio.samples) * 4 <= uint64_t(INT32_MAX), "audio: channel stride overflows");
      break;
    case wire::MessageType::Metadata: // its length, with the null, is an int
      require(message.header.payloadSize < uint32_t(INT32_MAX), "metadata: length overflows");
      break;
    default:
      break;
    }
    at += length;
  }
  return 0;
}
