// The built-in backend's stream protocol (docs/protocol.md): message headers,
// their limits, and pure functions that check and write them. Nothing here
// touches a socket, so the parsers can be fed any bytes directly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::builtin::wire {

constexpr uint8_t kVersion = 1;
constexpr uint32_t kMagic = 0x4f564154; // "TAVO" in byte order

constexpr size_t kCommonHeaderSize = 12;
constexpr size_t kHelloHeaderSize = 12;
constexpr size_t kHelloReplyHeaderSize = 4;
constexpr size_t kVideoHeaderSize = 112;   // written
constexpr size_t kVideoHeaderMinSize = 64; // read: a sender that does not tell its connection's state
constexpr size_t kAudioHeaderSize = 40;
constexpr size_t kMetadataHeaderSize = 8;
constexpr size_t kMaxMessageHeaderSize = kCommonHeaderSize + kVideoHeaderSize;

// Limits every peer enforces before it allocates anything.
constexpr size_t kMaxTypeHeaderSize = 1024;
constexpr uint32_t kMaxPayloadSize = 256u << 20;
constexpr int kMaxDimension = 8192;
constexpr int64_t kMaxPixels = 8192LL * 4608;
constexpr uint32_t kMaxNameSize = 1024;
constexpr uint32_t kMaxMetadataSize = 1u << 20;
constexpr int kMaxAudioChannels = 64;
constexpr int kMaxAudioSamples = 192000;
constexpr int kMaxSampleRate = 768000;
constexpr uint32_t kMaxUnknownPayload = 1u << 20;

enum class MessageType : uint8_t { Hello = 1, HelloReply = 2, Video = 3, Audio = 4, Metadata = 5 };

enum class Codec : uint32_t { Raw = 0, SpeedHq422 = 1 };

enum class Error {
  Ok = 0,
  Truncated,
  BadMagic,
  BadVersion,
  BadHeaderSize,
  PayloadTooLarge,
  BadName,
  BadStatus,
  BadFourCC,
  BadDimensions,
  BadFrameRate,
  BadAspect,
  BadFrameFormat,
  BadCodec,
  BadDataSize,
  BadAudioLayout,
  BadMetadataSize,
  UnexpectedType,
};

const char* errorText(Error error);

struct MessageHeader {
  uint8_t version = kVersion;
  uint8_t type = 0;
  uint16_t headerSize = 0; // bytes of the type header that follows
  uint32_t payloadSize = 0;
};

struct Hello {
  int32_t colorFormat = 1;
  int32_t bandwidth = 100;
  bool allowFields = true;
};

// What a HelloReply answers. A sender that refuses says why and hangs up;
// a status this version does not name is a refusal all the same.
enum class ReplyStatus : uint32_t {
  Accepted = 0,
  SlotsTaken = 1,         // every connection slot of the sender is taken
  TooManyFromAddress = 2, // the sender serves its most connections from one address already
};

struct HelloReply {
  uint32_t status = uint32_t(ReplyStatus::Accepted);
};

// The sending side of one connection when a frame went out: each
// connection's writer fills them in its copy of the header.
struct SenderFacts {
  bool known = false;           // the sender told them (a header of kVideoHeaderSize)
  uint64_t queueDrops = 0;      // frames this connection's queue dropped so far
  bool tcpKnown = false;        // the TCP figures below are valid
  uint32_t retransmits = 0;     // segments retransmitted
  uint64_t deliveryRate = 0;    // bytes per second, TCP's estimate
  uint64_t busyUs = 0;          // sending, limited by the path (cwnd) or sending flat out
  uint64_t rwndLimitedUs = 0;   // held back by the receiver's window: the receiver did not read
  uint64_t sndbufLimitedUs = 0; // held back by the sender's own socket buffer
};

struct VideoHeader {
  uint32_t fourcc = 0;
  int32_t xres = 0;
  int32_t yres = 0;
  int32_t frameRateN = 0;
  int32_t frameRateD = 0;
  float aspect = 0.0f;
  int32_t frameFormat = 1;
  Codec codec = Codec::Raw;
  int64_t timecode = 0;
  int64_t timestamp = 0;
  uint64_t sequence = 0;
  uint32_t dataSize = 0;
  uint32_t metadataSize = 0;
  SenderFacts sender;
};

struct AudioHeader {
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t samples = 0;
  uint32_t metadataSize = 0;
  int64_t timecode = 0;
  int64_t timestamp = 0;
  uint64_t sequence = 0;
};

struct MetadataHeader {
  int64_t timecode = 0;
};

// Bytes of a raw frame of this FourCC and size with tightly packed lines, or 0
// for an unknown FourCC or a size the format cannot hold.
uint64_t rawFrameSize(uint32_t fourcc, int xres, int yres);
bool isKnownFourCC(uint32_t fourcc);
// Upper bound of a compressed frame's size for these dimensions.
uint64_t maxCompressedSize(int xres, int yres);

// The size a SpeedHQ picture of xres x yres is coded at: libavcodec's
// decoder wants a width in whole macroblocks and more than 32 lines. The
// extra columns and lines repeat the picture's last ones.
struct CodedSize {
  int width, height;
};
CodedSize speedHqCodedSize(int xres, int yres);

// Parsers: `data` holds at least `size` bytes; they only read, never allocate.
Error parseMessageHeader(const uint8_t* data, size_t size, MessageHeader& out);
// Type headers: `data` points just after the common header, `size` is its
// headerSize; the payload size from the common header is checked against them.
Error parseHello(const uint8_t* data, size_t size, uint32_t payloadSize, Hello& out);
Error parseHelloReply(const uint8_t* data, size_t size, uint32_t payloadSize, HelloReply& out);
Error parseVideoHeader(const uint8_t* data, size_t size, uint32_t payloadSize, VideoHeader& out);
Error parseAudioHeader(const uint8_t* data, size_t size, uint32_t payloadSize, AudioHeader& out);
Error parseMetadataHeader(const uint8_t* data, size_t size, uint32_t payloadSize, MetadataHeader& out);

// A whole message in one buffer (common header, type header, payload): what a
// peer checks before it reads a payload. Unknown types pass when their sizes
// are within limits; peers skip them.
struct ParsedMessage {
  MessageHeader header;
  const uint8_t* payload = nullptr;
  union {
    Hello hello;
    HelloReply helloReply;
    VideoHeader video;
    AudioHeader audio;
    MetadataHeader metadata;
  };
  ParsedMessage()
      : hello() {}
};
Error parseMessage(const uint8_t* data, size_t size, ParsedMessage& out);

// Writers: each writes the common header and its type header to `out`
// (at least kMaxMessageHeaderSize bytes) and returns the bytes written.
size_t writeHello(uint8_t* out, const Hello& hello, uint32_t nameSize);
size_t writeHelloReply(uint8_t* out, const HelloReply& reply, uint32_t nameSize);
size_t writeVideoHeader(uint8_t* out, const VideoHeader& video);
// Puts one connection's facts into a video message written by writeVideoHeader.
void writeSenderFacts(uint8_t* message, const SenderFacts& facts);
size_t writeAudioHeader(uint8_t* out, const AudioHeader& audio);
size_t writeMetadataHeader(uint8_t* out, const MetadataHeader& metadata, uint32_t textSize);

} // namespace tavo::builtin::wire
