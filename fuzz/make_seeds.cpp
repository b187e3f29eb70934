// Writes the starting corpus: one well-formed input of each kind, so that the
// fuzzers begin deep inside the formats instead of at their magic numbers.
//   make_seeds CORPUS_FOLDER   (one folder below it per fuzzer)
#include "discoverymessage.h"
#include "serverprotocol.h"
#include "speedhqencoder.h"
#include "tavo_ndi.h"
#include "wireformat.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace tavo::builtin;
using Bytes = std::vector<uint8_t>;

namespace {

// Makes the folder when needed and replaces a seed of the same name. Binary mode keeps the bytes
// as they are on systems that translate line ends.
void save(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / ("seed-" + name), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The buffer starts at the size of the largest header, so that the writer has room, and is then
// cut to the length the writer returns. The helpers for audio, hello and metadata messages work
// the same way.
Bytes header(size_t (*write)(uint8_t*, const wire::VideoHeader&), const wire::VideoHeader& v) {
  Bytes out(wire::kMaxMessageHeaderSize);
  out.resize(write(out.data(), v));
  return out;
}

// An uncompressed frame: header, picture, then metadata. Both sizes in the header must equal the
// bytes appended below, or a reader would take the parts at the wrong places.
Bytes video(uint32_t fourcc, int xres, int yres, const std::string& metadata = {}) {
  wire::VideoHeader v;
  v.fourcc = fourcc;
  v.xres = xres;
  v.yres = yres;
  v.frameRateN = 60000;
  v.frameRateD = 1001;
  v.aspect = float(xres) / float(yres);
  v.sequence = 7;
  v.dataSize = uint32_t(wire::rawFrameSize(fourcc, xres, yres));
  v.metadataSize = uint32_t(metadata.size());
  Bytes out = header(wire::writeVideoHeader, v);
  // Wraps at 256: byte 19 is 247 and byte 20 is 4. As 13 is odd, all 256 values occur before the
  // pattern repeats.
  for (uint32_t i = 0; i < v.dataSize; ++i)
    out.push_back(uint8_t(i * 13));
  out.insert(out.end(), metadata.begin(), metadata.end());
  return out;
}

// A compressed frame. The picture is encoded first because the header needs the packet's size; the
// result is empty when the encoder refuses the picture.
Bytes speedHq(int xres, int yres) {
  SpeedHqEncoder encoder;
  std::vector<uint8_t> uyvy(size_t(xres) * yres * 2);
  // UYVY keeps chroma in the even bytes and luma in the odd ones. Chroma stays at the neutral 128,
  // so the picture is grey, with luma between 16 and 215; byte 1 is 19.
  for (size_t i = 0; i < uyvy.size(); ++i)
    uyvy[i] = uint8_t(i % 2 ? 16 + (i * 3) % 200 : 128);
  if (!encoder.encode(uyvy.data(), xres * 2, xres, yres, 30, 1))
    return {};
  wire::VideoHeader v;
  v.fourcc = NDIlib_FourCC_video_type_UYVY;
  v.xres = xres;
  v.yres = yres;
  v.frameRateN = 30;
  v.frameRateD = 1;
  v.codec = wire::Codec::SpeedHq422;
  v.dataSize = uint32_t(encoder.size());
  Bytes out = header(wire::writeVideoHeader, v);
  out.insert(out.end(), encoder.data(), encoder.data() + encoder.size());
  return out;
}

// A packet for the SpeedHQ fuzzer: the picture size (as it reads it), then
// the packet at the given quantiser.
Bytes speedHqPacket(int xres, int yres, int quantiser) {
  SpeedHqEncoder encoder(quantiser);
  std::vector<uint8_t> uyvy(size_t(xres) * yres * 2);
  for (size_t i = 0; i < uyvy.size(); ++i)
    uyvy[i] = uint8_t(i % 2 ? (i * 7919 >> 3) % 256 : 128 + (i / 64) % 64);
  if (!encoder.encode(uyvy.data(), xres * 2, xres, yres, 30, 1))
    return {};
  // One byte for each dimension, so the width must be even and at most 512, the height at most
  // 256. A 34 x 20 picture is stored as 16 and 19.
  Bytes out{uint8_t(xres / 2 - 1), uint8_t(yres - 1)};
  out.insert(out.end(), encoder.data(), encoder.data() + encoder.size());
  return out;
}

Bytes audio(int channels, int samples) {
  wire::AudioHeader a;
  a.sampleRate = 48000;
  a.channels = channels;
  a.samples = samples;
  Bytes out(wire::kMaxMessageHeaderSize);
  out.resize(wire::writeAudioHeader(out.data(), a));
  // Four bytes for each sample of each channel: audio(2, 16) appends 2 * 16 * 4 = 128 bytes.
  out.resize(out.size() + size_t(channels) * samples * 4, 0x3f);
  return out;
}

Bytes hello(const std::string& name) {
  Bytes out(wire::kMaxMessageHeaderSize);
  // The header carries the length of the name, which follows without a terminating NUL.
  out.resize(wire::writeHello(out.data(), wire::Hello{}, uint32_t(name.size())));
  out.insert(out.end(), name.begin(), name.end());
  return out;
}

Bytes helloReply(const std::string& name) {
  Bytes out(wire::kMaxMessageHeaderSize);
  out.resize(wire::writeHelloReply(out.data(), wire::HelloReply{}, uint32_t(name.size())));
  out.insert(out.end(), name.begin(), name.end());
  return out;
}

Bytes metadata(const std::string& text) {
  Bytes out(wire::kMaxMessageHeaderSize);
  out.resize(wire::writeMetadataHeader(out.data(), wire::MetadataHeader{}, uint32_t(text.size())));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The instance is the same for every announcement, so only sourceId tells these sources apart.
// Source 1 gets port 41001, as the "4" is put before the text "1001".
DiscoveryMessage announce(uint32_t sourceId, const std::string& name) {
  DiscoveryMessage m;
  m.type = DiscoveryType::Announce;
  m.instance = 0x1122334455667788ull;
  m.sourceId = sourceId;
  m.ttlSeconds = 5;
  m.name = "HOST (" + name + ")";
  m.url = "127.0.0.1:4" + std::to_string(1000 + sourceId);
  m.hostId = "host 0123abcd";
  return m;
}

// A datagram as the discovery fuzzer reads a run of them: length, origin, bytes.
Bytes framed(const DiscoveryMessage& m, uint8_t origin) {
  const Bytes bytes = encodeDiscoveryMessage(m);
  // The length goes high byte first, as the fuzzer puts it together: 300 bytes give 1 and 44. The
  // fuzzer takes the origin from the low two bits of the third byte and the sender from the next
  // bit, so origins 0 to 3 share one sender.
  Bytes out{uint8_t(bytes.size() >> 8), uint8_t(bytes.size()), origin};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// Sets just the fields that go with the type and leaves the others at their defaults. Added and
// Removed both use entry 5, so the two seeds speak of the same entry.
ServerFrame serverFrame(ServerFrameType type, uint32_t sourceId = 0) {
  ServerFrame f;
  f.type = type;
  f.sourceId = sourceId;
  if (type == ServerFrameType::Register || type == ServerFrameType::Added) {
    f.entry = type == ServerFrameType::Added ? 5 : 0;
    f.instance = 0x0102030405060708ull;
    f.name = "HOST (one)";
    f.url = "10.1.2.3:40000";
    f.hostId = "host 0123abcd";
  }
  if (type == ServerFrameType::Removed)
    f.entry = 5;
  if (type == ServerFrameType::Refused)
    f.reason = uint8_t(RefusedReason::TableFull);
  return f;
}

// A client's script for the server fuzzer: op = action | client << 3.
Bytes script() {
  const Bytes bytes = encodeServerFrame(serverFrame(ServerFrameType::Register, 1));
  // The client sits above the three action bits: 12 is 4 | 1 << 3, action 4 of client 1, and 11 is
  // 3 | 1 << 3, a read by client 1. Both clients connect before anything else is asked of them.
  Bytes out{0, 8};                   // two clients connect
  out.insert(out.end(), {4, 0, 0});  // client 0: hello
  out.insert(out.end(), {12, 0, 0}); // client 1: hello
  out.insert(out.end(), {12, 3, 0}); // client 1: subscribe
  out.insert(out.end(), {4, 1, 2});  // client 0: register source 3
  out.push_back(1);                  // client 0: a register frame in raw bytes
  // The length has a single byte here, so the frame must stay below 256 bytes.
  out.push_back(uint8_t(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.insert(out.end(), {11, 4, 2, 2, 11}); // client 1 reads; client 0 unregisters 3; client 1 reads
  out.insert(out.end(), {2, 11});           // client 0 hangs up; client 1 reads
  return out;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const std::filesystem::path stream = std::filesystem::path(argv[1]) / "stream";
  save(stream, "hello", hello("Example Multichannel Receiver"));
  save(stream, "hello-reply", helloReply("HOST (source)"));
  save(stream, "uyvy", video(NDIlib_FourCC_video_type_UYVY, 16, 8, "<meta/>"));
  save(stream, "uyva", video(NDIlib_FourCC_video_type_UYVA, 8, 4));
  save(stream, "p216", video(NDIlib_FourCC_video_type_P216, 4, 2));
  save(stream, "nv12", video(NDIlib_FourCC_video_type_NV12, 8, 4));
  save(stream, "i420", video(NDIlib_FourCC_video_type_I420, 8, 4));
  // Odd sizes are kept for the formats with whole pixels; those above share chroma between
  // neighbouring pixels and get even sizes.
  save(stream, "bgra", video(NDIlib_FourCC_video_type_BGRA, 5, 3));
  save(stream, "rgbx", video(NDIlib_FourCC_video_type_RGBX, 3, 5));
  save(stream, "speedhq", speedHq(32, 16));
  save(stream, "audio", audio(2, 16));
  save(stream, "metadata", metadata("<ndi_tally on_program=\"true\"/>"));
  // Several messages back to back, so that a reader has to find the start of each from the sizes
  // in the one before.
  save(stream, "session",
       join({helloReply("HOST (source)"), video(NDIlib_FourCC_video_type_UYVY, 4, 2), audio(1, 4),
             metadata("<x/>"), speedHq(16, 16)}));

  const std::filesystem::path speedhq = std::filesystem::path(argv[1]) / "speedhq";
  save(speedhq, "small", speedHqPacket(16, 16, 3));
  // Neither 34 nor 20 is a multiple of 16, unlike the sizes of the other three packets, so the
  // picture ends inside a 16 x 16 block.
  save(speedhq, "odd-size", speedHqPacket(34, 20, 12));
  save(speedhq, "fine", speedHqPacket(48, 32, 2));
  save(speedhq, "coarse", speedHqPacket(64, 48, 31));

  const std::filesystem::path discovery = std::filesystem::path(argv[1]) / "discovery";
  DiscoveryMessage query;
  query.type = DiscoveryType::Query;
  query.instance = 99;
  // Starts from the announcement to keep its instance and source number, so that it takes back
  // that very source; the texts and the lifetime are cleared.
  DiscoveryMessage goodbye = announce(1, "one");
  goodbye.type = DiscoveryType::Goodbye;
  goodbye.name = goodbye.url = goodbye.hostId = {};
  goodbye.ttlSeconds = 0;
  save(discovery, "announce", encodeDiscoveryMessage(announce(1, "one")));
  save(discovery, "query", encodeDiscoveryMessage(query));
  save(discovery, "goodbye", encodeDiscoveryMessage(goodbye));
  // The query makes the fuzzer call removeOrigin(1), after source 2 was announced there, and the
  // goodbye then names source 1 at origin 0. The fuzzer's clock moves 250 ms per datagram, 1.5 s
  // for all six, so no announcement reaches its 5 seconds.
  save(discovery, "run",
       join({framed(announce(1, "one"), 0), framed(announce(2, "two"), 1), framed(announce(1, "one"), 2),
             framed(query, 1), framed(goodbye, 0), framed(announce(3, "three"), 3)}));

  const std::filesystem::path server = std::filesystem::path(argv[1]) / "server";
  save(server, "hello", encodeServerFrame(serverFrame(ServerFrameType::Hello)));
  save(server, "welcome", encodeServerFrame(serverFrame(ServerFrameType::Welcome)));
  save(server, "register", encodeServerFrame(serverFrame(ServerFrameType::Register, 1)));
  save(server, "unregister", encodeServerFrame(serverFrame(ServerFrameType::Unregister, 1)));
  save(server, "subscribe", encodeServerFrame(serverFrame(ServerFrameType::Subscribe)));
  save(server, "added", encodeServerFrame(serverFrame(ServerFrameType::Added, 1)));
  save(server, "removed", encodeServerFrame(serverFrame(ServerFrameType::Removed)));
  save(server, "refused", encodeServerFrame(serverFrame(ServerFrameType::Refused, 2)));
  save(server, "script", script());

  // Data files of the window: text.
  const std::filesystem::path datafile = std::filesystem::path(argv[1]) / "datafile";
  const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  save(datafile, "single",
       text("SINGLETEST\nFPSCHART\n60 90\n1\n2\n16 0\n33 59.94\nPINGCHART\n60 20\n1\n2\n16 0\n33 17\n"));
  // The 3 counts the series, and each series starts with its number of rows: 2, 0 and 1 in the
  // first chart. This covers an empty series in the middle and at the end, and a number with an
  // exponent.
  save(datafile, "multi",
       text("MULTITEST\nFPSCHART\n120 70\n3\n2\n16 0\n33 59.94\n0\n1\n1.23457e+06 61.5\n"
            "PINGCHART\n120 10\n3\n1\n16 0\n1\n20 16.7\n0\n"));
  // The latency rows hold four numbers, where the rows of the other charts hold two.
  save(datafile, "analysis",
       text("ANALYSISTEST\nLATENCYCHART\n70 100\n1\n2\n1000 5.5 9 2\n2000 6 12.25 1.5\n"
            "DATARATECHART\n70 200\n1\n2\n1000 125.5\n2000 130\n"));
  return 0;
}
