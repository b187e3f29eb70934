// Streams that a peer must refuse: each case is one fault in otherwise good
// bytes, built with the protocol's own writers and then spoiled.
#pragma once

#include "tavo_ndi.h"
#include "wireformat.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace malformed {

namespace wire = tavo::builtin::wire;
using Bytes = std::vector<uint8_t>;

// The table in cases() is built from small helpers that each return one message as raw bytes. A
// fault is planted either in a header structure before the writer runs or by overwriting bytes
// afterwards, where the common header has its version at byte 4, type at 5, header size at 6 and 7
// and payload size from 8. The parser test, the fake sender and the fake receivers all read this
// one table, so a changed row affects all three.
struct Case {
  std::string name;
  Bytes bytes;          // what the peer sends (after its handshake unless noted)
  wire::Error expected; // what parseMessage says of the bytes
  bool replacesReply;   // sent by a fake sender instead of its hello reply
  bool thenClose;       // the peer hangs up after the bytes
  bool deliversVideo;   // a good stream: the receiver must get a frame
};

// Small, so that a whole frame is 64 * 32 * 2 = 4096 bytes of UYVY, and even in width, as 4:2:2
// needs.
constexpr int kX = 64, kY = 32;

// Writes the low byte first: 0xfffffff0 is stored as f0 ff ff ff. The caller must make sure that
// four bytes exist from at.
inline void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Fields not set here keep the defaults of VideoHeader. A case should change only what its fault
// needs, so that no other check refuses the message first.
inline wire::VideoHeader goodVideo() {
  wire::VideoHeader v;
  v.fourcc = NDIlib_FourCC_video_type_UYVY;
  v.xres = kX;
  v.yres = kY;
  v.frameRateN = 60;
  v.frameRateD = 1;
  v.dataSize = uint32_t(wire::rawFrameSize(v.fourcc, kX, kY));
  return v;
}

// A video message; `payload` bytes follow the headers (default: what the header says).
inline Bytes video(const std::function<void(wire::VideoHeader&)>& spoil = {}, long payload = -1) {
  wire::VideoHeader v = goodVideo();
  // An empty function, the default, leaves the header good.
  if (spoil)
    spoil(v);
  // The buffer starts at the largest header size because the writer fills it in place and returns
  // the length it used; the resize cuts it to that.
  Bytes b(wire::kMaxMessageHeaderSize);
  b.resize(wire::writeVideoHeader(b.data(), v));
  // Taken after spoil, so a changed dataSize or metadataSize also changes how many bytes follow. A
  // case with a huge declared size passes payload to avoid building it, such as 16 bytes for a
  // frame that claims 128 MiB.
  const size_t size = payload >= 0 ? size_t(payload) : size_t(v.dataSize) + v.metadataSize;
  b.resize(b.size() + size, 0x80);
  return b;
}

inline Bytes audio(int channels, int samples, uint32_t payloadSize) {
  wire::AudioHeader a;
  a.sampleRate = 48000;
  a.channels = channels;
  a.samples = samples;
  Bytes b(wire::kMaxMessageHeaderSize);
  b.resize(wire::writeAudioHeader(b.data(), a));
  // Replaces the size the writer stored, so that it can contradict the layout: 2 channels of 100
  // samples take 800 bytes, while one case claims 100.
  put32(b, 8, payloadSize);
  // At most 4096 bytes really follow. The 65-channel case declares 26000 and is to be refused for
  // its layout, not for the missing rest.
  b.resize(b.size() + std::min<size_t>(payloadSize, 4096), 0);
  return b;
}

// Fills in the common header by hand, since this allows unknown types and sizes that do not fit
// them. The type header stays zero, and payloadSize is only a claim: bytesAfter decides what
// follows.
inline Bytes message(wire::MessageType type, size_t headerSize, uint32_t payloadSize, size_t bytesAfter) {
  Bytes b(wire::kCommonHeaderSize + headerSize + bytesAfter, 0);
  put32(b, 0, wire::kMagic);
  b[4] = wire::kVersion;
  b[5] = uint8_t(type);
  b[6] = uint8_t(headerSize);
  b[7] = uint8_t(headerSize >> 8);
  put32(b, 8, payloadSize);
  return b;
}

inline Bytes reply(uint32_t status) {
  Bytes b(wire::kMaxMessageHeaderSize);
  b.resize(wire::writeHelloReply(b.data(), wire::HelloReply{status}, 0));
  return b;
}

// Takes a by value, so the caller's message stays unchanged for other cases.
inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::vector<Case> cases() {
  using E = wire::Error;
  const Bytes good = video();
  // Each copy gets a single fault, so the expected error can come from that fault alone.
  Bytes badMagic = good, badVersion = good, longHeader = good, shortHeader = good, hugePayload = good;
  badMagic[0] = 'X';
  badVersion[4] = 2;
  longHeader[6] = 0xd0; // 2000 bytes of type header
  longHeader[7] = 0x07;
  // Less than the 64 bytes of the shortest video header that is accepted.
  shortHeader[6] = 20;
  put32(hugePayload, 8, 0xfffffff0u);
  const Bytes accepted = reply(0);
  Bytes sizeMismatch = good;
  // Claims five bytes more than the video header accounts for, 4101 instead of 4096. The expected
  // error is BadDataSize and not Truncated, so the parser must compare the sizes before it asks
  // for the missing bytes.
  put32(sizeMismatch, 8, uint32_t(good.size() - wire::kMaxMessageHeaderSize + 5));
  Bytes cutShort = good;
  cutShort.resize(cutShort.size() / 2);
  const std::string http = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  Bytes speedhqGarbage = video([](wire::VideoHeader& v) {
    v.codec = wire::Codec::SpeedHq422;
    v.dataSize = 5000;
  });
  // Only the bytes after the header are overwritten. The message therefore parses as Ok, and the
  // fault shows only when the picture is decoded.
  for (size_t i = wire::kMaxMessageHeaderSize; i < speedhqGarbage.size(); ++i)
    speedhqGarbage[i] = uint8_t(i * 37 + 11);

  // The three flags at the end of a row are replacesReply, thenClose and deliversVideo. Ok
  // together with a false deliversVideo means that the parser accepts the bytes but the receiver
  // must still end the connection, as for the garbage picture or a hello from the sender. Rows
  // expecting Ok or Truncated are skipped when the table is sent to a real sender.
  return {
      {"garbage instead of the reply", Bytes(http.begin(), http.end()), E::BadMagic, true, false, false},
      {"reply cut short", Bytes(accepted.begin(), accepted.begin() + 8), E::Truncated, true, true, false},
      {"reply stops halfway", Bytes(accepted.begin(), accepted.begin() + 14), E::Truncated, true, false,
       false},
      {"refused by the sender", reply(1), E::BadStatus, true, false, false},
      {"refused for a reason of a later version", reply(77), E::BadStatus, true, false, false},
      {"bad magic", badMagic, E::BadMagic, false, false, false},
      {"newer protocol version", badVersion, E::BadVersion, false, false, false},
      {"type header over the limit", longHeader, E::BadHeaderSize, false, false, false},
      {"video header too short", shortHeader, E::BadHeaderSize, false, false, false},
      {"payload over the limit", hugePayload, E::PayloadTooLarge, false, false, false},
      {"zero width", video([](wire::VideoHeader& v) { v.xres = 0; }), E::BadDimensions, false, false, false},
      {"negative height", video([](wire::VideoHeader& v) { v.yres = -32; }), E::BadDimensions, false, false,
       false},
      {"width over the limit", video([](wire::VideoHeader& v) { v.xres = 9000; }, 16), E::BadDimensions,
       false, false, false},
      {"pixels over the limit",
       video(
           [](wire::VideoHeader& v) {
             v.xres = v.yres = 8192;
             // Kept in step with the dimensions, 134217728 bytes, so that the picture's size is
             // the only fault.
             v.dataSize = 8192u * 8192u * 2u;
           },
           16),
       E::BadDimensions, false, false, false},
      {"odd width for 4:2:2", video([](wire::VideoHeader& v) { v.xres = 63; }), E::BadDimensions, false,
       false, false},
      {"unknown FourCC", video([](wire::VideoHeader& v) { v.fourcc = 0x34363248; }), E::BadFourCC, false,
       false, false},
      {"zero frame rate", video([](wire::VideoHeader& v) { v.frameRateD = 0; }), E::BadFrameRate, false,
       false, false},
      {"aspect not a number", video([](wire::VideoHeader& v) { v.aspect = std::nanf(""); }), E::BadAspect,
       false, false, false},
      {"unknown frame format", video([](wire::VideoHeader& v) { v.frameFormat = 7; }), E::BadFrameFormat,
       false, false, false},
      {"unknown codec", video([](wire::VideoHeader& v) { v.codec = wire::Codec(9); }), E::BadCodec, false,
       false, false},
      {"compressed BGRA", video([](wire::VideoHeader& v) {
         // Neither value is wrong alone: BGRA is a known format, and the same codec on UYVY passes
         // the parser in the garbage case. The pair is the fault.
         v.fourcc = NDIlib_FourCC_video_type_BGRA;
         v.codec = wire::Codec::SpeedHq422;
       }),
       E::BadCodec, false, false, false},
      {"data size short of the format", video([](wire::VideoHeader& v) { v.dataSize -= 2; }), E::BadDataSize,
       false, false, false},
      {"payload size disagrees with the header", sizeMismatch, E::BadDataSize, false, false, false},
      {"metadata over the limit", video([](wire::VideoHeader& v) { v.metadataSize = 2u << 20; }, 64),
       E::BadMetadataSize, false, false, false},
      {"compressed frame of garbage", speedhqGarbage, E::Ok, false, false, false},
      {"payload cut short", cutShort, E::Truncated, false, true, false},
      {"audio with too many channels", audio(65, 100, 65 * 100 * 4), E::BadAudioLayout, false, false, false},
      {"audio size disagrees with its layout", audio(2, 100, 100), E::BadDataSize, false, false, false},
      {"metadata text over the limit", message(wire::MessageType::Metadata, 8, 2u << 20, 64),
       E::BadMetadataSize, false, false, false},
      {"a hello from the sender", message(wire::MessageType::Hello, 12, 0, 0), E::Ok, false, false, false},
      {"unknown message over the limit", message(wire::MessageType(99), 0, 5u << 20, 64), E::PayloadTooLarge,
       false, false, false},
      {"good frame", good, E::Ok, false, false, true},
      {"unknown message skipped, then a good frame", concat(message(wire::MessageType(99), 4, 3, 3), good),
       E::Ok, false, false, true},
  };
}

} // namespace malformed
