/*
 * Turns message headers into structs and back, at fixed little-endian offsets. A message is a
 * common header, a type header and a payload; parseMessage checks them in that order and
 * dispatches on the type. Each writer goes through writeCommon and then fills its own fields, so
 * an offset changed in a writer must change in the matching parser too. The functions keep no
 * state, and the payload itself is neither interpreted nor written here.
 */
#include "wireformat.h"

#include "tavo_ndi.h"

#include <cmath>
#include <cstring>

namespace tavo::builtin::wire {

namespace {

// Little-endian field access, independent of the host's byte order.
uint16_t get16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t* p) {
  // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 as int would
  // reach the sign bit. The bytes 54 41 56 4F read as 0x4F564154, which is kMagic.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t get64(const uint8_t* p) {
  return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32);
}
int32_t getI32(const uint8_t* p) {
  return int32_t(get32(p));
}
int64_t getI64(const uint8_t* p) {
  return int64_t(get64(p));
}
float getF32(const uint8_t* p) {
  uint32_t bits = get32(p);
  float value;
  // Copying the bits avoids an aliasing violation. Any pattern can arrive, NaN and infinity
  // included, so the caller has to check the value.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
  put32(p, uint32_t(v));
  put32(p + 4, uint32_t(v >> 32));
}
void putF32(uint8_t* p, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  put32(p, bits);
}

// Returns the offset at which the caller puts the payload. Sizes are recorded as given, without a
// check against the limits.
size_t writeCommon(uint8_t* out, MessageType type, size_t headerSize, uint32_t payloadSize) {
  put32(out, kMagic);
  out[4] = kVersion;
  out[5] = uint8_t(type);
  put16(out + 6, uint16_t(headerSize));
  put32(out + 8, payloadSize);
  // Bytes a writer does not set go out as zero, such as bytes 9 to 11 of the Hello header, instead
  // of whatever the buffer held.
  std::memset(out + kCommonHeaderSize, 0, headerSize);
  return kCommonHeaderSize + headerSize;
}

bool validDimensions(uint32_t fourcc, int xres, int yres) {
  if (xres < 1 || yres < 1 || xres > kMaxDimension || yres > kMaxDimension)
    return false;
  // Both sides can be within kMaxDimension and the picture still too large: 8192 x 8192 is
  // 67108864 pixels, over the limit of 37748736.
  if (int64_t(xres) * yres > kMaxPixels)
    return false;
  // Zero here means the format cannot hold the size, such as an odd width in UYVY.
  return rawFrameSize(fourcc, xres, yres) != 0;
}

} // namespace

const char* errorText(Error error) {
  switch (error) {
  case Error::Ok:
    return "ok";
  case Error::Truncated:
    return "truncated message";
  case Error::BadMagic:
    return "not a stream message";
  case Error::BadVersion:
    return "unsupported protocol version";
  case Error::BadHeaderSize:
    return "bad header size";
  case Error::PayloadTooLarge:
    return "payload too large";
  case Error::BadName:
    return "bad name";
  case Error::BadStatus:
    return "connection refused by the sender";
  case Error::BadFourCC:
    return "unknown FourCC";
  case Error::BadDimensions:
    return "bad frame dimensions";
  case Error::BadFrameRate:
    return "bad frame rate";
  case Error::BadAspect:
    return "bad aspect ratio";
  case Error::BadFrameFormat:
    return "bad frame format";
  case Error::BadCodec:
    return "bad codec";
  case Error::BadDataSize:
    return "frame data size does not match the format";
  case Error::BadAudioLayout:
    return "bad audio layout";
  case Error::BadMetadataSize:
    return "bad metadata size";
  case Error::UnexpectedType:
    return "unexpected message type";
  }
  // Reached for a value outside the enum. The switch has no default label, so a compiler can warn
  // when a new Error lacks its text.
  return "unknown error";
}

bool isKnownFourCC(uint32_t fourcc) {
  // 2 x 2 meets the evenness rules of all the formats below, so zero can only mean an unknown
  // FourCC.
  return rawFrameSize(fourcc, 2, 2) != 0;
}

uint64_t rawFrameSize(uint32_t fourcc, int xres, int yres) {
  if (xres < 1 || yres < 1)
    return 0;
  const uint64_t pixels = uint64_t(xres) * uint64_t(yres);
  // Formats that share chroma between two columns need an even width, and those that also share it
  // between two lines need an even height. 1920 x 1080 gives 4147200 bytes as UYVY and 3110400 as
  // I420.
  const bool evenX = xres % 2 == 0, evenXY = evenX && yres % 2 == 0;
  switch (fourcc) {
  case NDIlib_FourCC_video_type_UYVY:
    return evenX ? pixels * 2 : 0;
  case NDIlib_FourCC_video_type_UYVA:
    return evenX ? pixels * 3 : 0;
  case NDIlib_FourCC_video_type_P216:
    return evenX ? pixels * 4 : 0;
  case NDIlib_FourCC_video_type_PA16:
    return evenX ? pixels * 6 : 0;
  case NDIlib_FourCC_video_type_YV12:
  case NDIlib_FourCC_video_type_I420:
  case NDIlib_FourCC_video_type_NV12:
    return evenXY ? pixels * 3 / 2 : 0;
  case NDIlib_FourCC_video_type_BGRA:
  case NDIlib_FourCC_video_type_BGRX:
  case NDIlib_FourCC_video_type_RGBA:
  case NDIlib_FourCC_video_type_RGBX:
    return pixels * 4;
  default:
    return 0;
  }
}

uint64_t maxCompressedSize(int xres, int yres) {
  // Twice the raw 4:2:2 size of the coded picture: more than any quantiser produces.
  const CodedSize coded = speedHqCodedSize(xres, yres);
  // The fixed 65536 outweighs the rest for tiny pictures: 2 x 2 is coded at 16 x 48, so the bound
  // is 3072 + 65536 = 68608.
  return uint64_t(coded.width) * uint64_t(coded.height) * 4 + 65536;
}

CodedSize speedHqCodedSize(int xres, int yres) {
  // Width rounds up to a multiple of 16: 1910 becomes 1920, and 1920 stays. Height is raised to 48
  // if smaller and otherwise kept, so 1080 is not rounded.
  return {(xres + 15) / 16 * 16, yres < 48 ? 48 : yres};
}

Error parseMessageHeader(const uint8_t* data, size_t size, MessageHeader& out) {
  if (size < kCommonHeaderSize)
    return Error::Truncated;
  // The magic comes first, so foreign data is reported as such and not as a wrong version or size.
  if (get32(data) != kMagic)
    return Error::BadMagic;
  out.version = data[4];
  out.type = data[5];
  out.headerSize = get16(data + 6);
  out.payloadSize = get32(data + 8);
  // The fields are already stored, so `out` shows the offending version or size after an error.
  // The type is not judged here; parseMessage lets unknown ones through.
  if (out.version != kVersion)
    return Error::BadVersion;
  if (out.headerSize > kMaxTypeHeaderSize)
    return Error::BadHeaderSize;
  if (out.payloadSize > kMaxPayloadSize)
    return Error::PayloadTooLarge;
  return Error::Ok;
}

Error parseHello(const uint8_t* data, size_t size, uint32_t payloadSize, Hello& out) {
  // A longer header passes and its extra bytes are ignored; the other type parsers do the same.
  if (size < kHelloHeaderSize)
    return Error::BadHeaderSize;
  if (payloadSize > kMaxNameSize)
    return Error::BadName;
  out.colorFormat = getI32(data);
  out.bandwidth = getI32(data + 4);
  out.allowFields = data[8] != 0;
  return Error::Ok;
}

Error parseHelloReply(const uint8_t* data, size_t size, uint32_t payloadSize, HelloReply& out) {
  if (size < kHelloReplyHeaderSize)
    return Error::BadHeaderSize;
  if (payloadSize > kMaxNameSize)
    return Error::BadName;
  // Stored before the verdict, so the caller can read the reason after BadStatus. Any value but
  // zero is a refusal, named in ReplyStatus or not.
  out.status = get32(data);
  return out.status == 0 ? Error::Ok : Error::BadStatus;
}

Error parseVideoHeader(const uint8_t* data, size_t size, uint32_t payloadSize, VideoHeader& out) {
  if (size < kVideoHeaderMinSize)
    return Error::BadHeaderSize;
  out.fourcc = get32(data);
  out.xres = getI32(data + 4);
  out.yres = getI32(data + 8);
  out.frameRateN = getI32(data + 12);
  out.frameRateD = getI32(data + 16);
  out.aspect = getF32(data + 20);
  out.frameFormat = getI32(data + 24);
  const uint32_t codec = get32(data + 28);
  out.timecode = getI64(data + 32);
  out.timestamp = getI64(data + 40);
  out.sequence = get64(data + 48);
  out.dataSize = get32(data + 56);
  out.metadataSize = get32(data + 60);
  // Clears facts left from an earlier message when `out` is reused; a short header then leaves
  // known false.
  out.sender = SenderFacts{};
  // A header of 64 to 111 bytes is valid but has no complete facts, so none of them are read.
  if (size >= kVideoHeaderSize) {
    SenderFacts& s = out.sender;
    s.known = true;
    s.queueDrops = get64(data + 64);
    s.retransmits = get32(data + 72);
    // Bit 0 alone is looked at; the other 31 bits are ignored.
    s.tcpKnown = (get32(data + 76) & 1) != 0;
    s.deliveryRate = get64(data + 80);
    s.busyUs = get64(data + 88);
    s.rwndLimitedUs = get64(data + 96);
    s.sndbufLimitedUs = get64(data + 104);
  }

  // Checked before the dimensions, because rawFrameSize gives zero for both faults and the caller
  // should get the right error.
  if (!isKnownFourCC(out.fourcc))
    return Error::BadFourCC;
  if (!validDimensions(out.fourcc, out.xres, out.yres))
    return Error::BadDimensions;
  if (out.frameRateN <= 0 || out.frameRateD <= 0)
    return Error::BadFrameRate;
  // NaN makes both comparisons false, so it needs the isfinite test. Zero passes.
  if (!std::isfinite(out.aspect) || out.aspect < 0.0f || out.aspect > 100.0f)
    return Error::BadAspect;
  if (out.frameFormat < NDIlib_frame_format_type_interleaved ||
      out.frameFormat > NDIlib_frame_format_type_field_1)
    return Error::BadFrameFormat;
  // Compared as a plain number before the cast, so out.codec receives none but named values.
  if (codec > uint32_t(Codec::SpeedHq422))
    return Error::BadCodec;
  out.codec = Codec(codec);
  if (out.codec == Codec::SpeedHq422 && out.fourcc != NDIlib_FourCC_video_type_UYVY)
    return Error::BadCodec;
  if (out.metadataSize > kMaxMetadataSize)
    return Error::BadMetadataSize;
  // Summed in 64 bits: in 32, a dataSize of 0xFFFFFFFF plus 2 bytes of metadata would wrap to 1
  // and match a payload of 1.
  if (uint64_t(out.dataSize) + out.metadataSize != payloadSize)
    return Error::BadDataSize;
  // A raw frame's size must match exactly, as lines are tightly packed. A compressed one varies,
  // so it is held between 1 and the upper bound.
  if (out.codec == Codec::Raw) {
    if (out.dataSize != rawFrameSize(out.fourcc, out.xres, out.yres))
      return Error::BadDataSize;
  } else if (out.dataSize == 0 || out.dataSize > maxCompressedSize(out.xres, out.yres)) {
    return Error::BadDataSize;
  }
  return Error::Ok;
}

Error parseAudioHeader(const uint8_t* data, size_t size, uint32_t payloadSize, AudioHeader& out) {
  if (size < kAudioHeaderSize)
    return Error::BadHeaderSize;
  out.sampleRate = getI32(data);
  out.channels = getI32(data + 4);
  out.samples = getI32(data + 8);
  out.metadataSize = get32(data + 12);
  out.timecode = getI64(data + 16);
  out.timestamp = getI64(data + 24);
  out.sequence = get64(data + 32);
  if (out.sampleRate < 1 || out.sampleRate > kMaxSampleRate || out.channels < 1 ||
      out.channels > kMaxAudioChannels || out.samples < 1 || out.samples > kMaxAudioSamples)
    return Error::BadAudioLayout;
  if (out.metadataSize > kMaxMetadataSize)
    return Error::BadMetadataSize;
  // Four bytes per sample and channel: 2 channels of 1600 samples take 12800 bytes. The range
  // checks above must come first, as they rule out negative counts that would turn huge when cast.
  if (uint64_t(out.channels) * uint64_t(out.samples) * 4 + out.metadataSize != payloadSize)
    return Error::BadDataSize;
  return Error::Ok;
}

Error parseMetadataHeader(const uint8_t* data, size_t size, uint32_t payloadSize, MetadataHeader& out) {
  if (size < kMetadataHeaderSize)
    return Error::BadHeaderSize;
  if (payloadSize > kMaxMetadataSize)
    return Error::BadMetadataSize;
  out.timecode = getI64(data);
  return Error::Ok;
}

// On success header.type tells which union member was filled; for an unknown type none was. On an
// error `out` may be partly filled and its payload pointer is not updated.
Error parseMessage(const uint8_t* data, size_t size, ParsedMessage& out) {
  Error error = parseMessageHeader(data, size, out.header);
  if (error != Error::Ok)
    return error;
  const size_t headerEnd = kCommonHeaderSize + out.header.headerSize;
  // The type parsers trust typeSize, so the whole type header has to be in the buffer before one
  // is called.
  if (size < headerEnd)
    return Error::Truncated;
  const uint8_t* typeHeader = data + kCommonHeaderSize;
  const uint16_t typeSize = out.header.headerSize;
  const uint32_t payloadSize = out.header.payloadSize;
  switch (MessageType(out.header.type)) {
  case MessageType::Hello:
    error = parseHello(typeHeader, typeSize, payloadSize, out.hello);
    break;
  case MessageType::HelloReply:
    error = parseHelloReply(typeHeader, typeSize, payloadSize, out.helloReply);
    break;
  case MessageType::Video:
    error = parseVideoHeader(typeHeader, typeSize, payloadSize, out.video);
    break;
  case MessageType::Audio:
    error = parseAudioHeader(typeHeader, typeSize, payloadSize, out.audio);
    break;
  case MessageType::Metadata:
    error = parseMetadataHeader(typeHeader, typeSize, payloadSize, out.metadata);
    break;
  default:
    // Unknown types get a limit of 1 MiB, well under the 256 MiB of the common header, since a
    // peer has to read through the payload just to skip it.
    error = payloadSize > kMaxUnknownPayload ? Error::PayloadTooLarge : Error::Ok;
    break;
  }
  if (error != Error::Ok)
    return error;
  // size is at least headerEnd here, so the subtraction cannot wrap. Bytes after the payload are
  // accepted.
  if (size - headerEnd < payloadSize)
    return Error::Truncated;
  // Points into the caller's buffer and is valid as long as that is. With an empty payload it
  // points just past the headers.
  out.payload = data + headerEnd;
  return Error::Ok;
}

// nameSize is just recorded; the caller puts the name itself at the returned offset, 24.
size_t writeHello(uint8_t* out, const Hello& hello, uint32_t nameSize) {
  const size_t n = writeCommon(out, MessageType::Hello, kHelloHeaderSize, nameSize);
  uint8_t* p = out + kCommonHeaderSize;
  put32(p, uint32_t(hello.colorFormat));
  put32(p + 4, uint32_t(hello.bandwidth));
  p[8] = hello.allowFields ? 1 : 0;
  return n;
}

size_t writeHelloReply(uint8_t* out, const HelloReply& reply, uint32_t nameSize) {
  const size_t n = writeCommon(out, MessageType::HelloReply, kHelloReplyHeaderSize, nameSize);
  put32(out + kCommonHeaderSize, reply.status);
  return n;
}

size_t writeVideoHeader(uint8_t* out, const VideoHeader& v) {
  // The sum is taken in 32 bits, so the caller keeps both sizes within the limits.
  // parseVideoHeader demands that it equals the payload size.
  const size_t n = writeCommon(out, MessageType::Video, kVideoHeaderSize, v.dataSize + v.metadataSize);
  uint8_t* p = out + kCommonHeaderSize;
  put32(p, v.fourcc);
  put32(p + 4, uint32_t(v.xres));
  put32(p + 8, uint32_t(v.yres));
  put32(p + 12, uint32_t(v.frameRateN));
  put32(p + 16, uint32_t(v.frameRateD));
  putF32(p + 20, v.aspect);
  put32(p + 24, uint32_t(v.frameFormat));
  put32(p + 28, uint32_t(v.codec));
  put64(p + 32, uint64_t(v.timecode));
  put64(p + 40, uint64_t(v.timestamp));
  put64(p + 48, v.sequence);
  put32(p + 56, v.dataSize);
  put32(p + 60, v.metadataSize);
  // The known flag has no field of its own: the reader infers it from the header's full 112 bytes.
  writeSenderFacts(out, v.sender);
  return n;
}

// Takes the start of the whole message, not of the type header, and touches bytes 76 to 123 alone.
// It can therefore be repeated on a copy for each connection, provided the type header has its
// full size.
void writeSenderFacts(uint8_t* message, const SenderFacts& s) {
  uint8_t* p = message + kCommonHeaderSize;
  put64(p + 64, s.queueDrops);
  put32(p + 72, s.retransmits);
  put32(p + 76, s.tcpKnown ? 1u : 0u);
  put64(p + 80, s.deliveryRate);
  put64(p + 88, s.busyUs);
  put64(p + 96, s.rwndLimitedUs);
  put64(p + 104, s.sndbufLimitedUs);
}

size_t writeAudioHeader(uint8_t* out, const AudioHeader& a) {
  // The product is formed in 64 bits and then cut to 32. Within the parser's limits it is at most
  // 49152000, so nothing is lost.
  const uint32_t payload = uint32_t(uint64_t(a.channels) * uint64_t(a.samples) * 4) + a.metadataSize;
  const size_t n = writeCommon(out, MessageType::Audio, kAudioHeaderSize, payload);
  uint8_t* p = out + kCommonHeaderSize;
  put32(p, uint32_t(a.sampleRate));
  put32(p + 4, uint32_t(a.channels));
  put32(p + 8, uint32_t(a.samples));
  put32(p + 12, a.metadataSize);
  put64(p + 16, uint64_t(a.timecode));
  put64(p + 24, uint64_t(a.timestamp));
  put64(p + 32, a.sequence);
  return n;
}

// The text goes at the returned offset, 20. Its size is not stored in the type header; the reader
// takes it from the common header's payload size.
size_t writeMetadataHeader(uint8_t* out, const MetadataHeader& metadata, uint32_t textSize) {
  const size_t n = writeCommon(out, MessageType::Metadata, kMetadataHeaderSize, textSize);
  put64(out + kCommonHeaderSize, uint64_t(metadata.timecode));
  return n;
}

} // namespace tavo::builtin::wire
