// tavo-bench-speedhq-dump: the frames tavo-source pre-encodes (same picture,
// same encoder and quantiser as the built-in sender), written to an AVI file
// so that the ffmpeg command line can decode the very same stream.
//   tavo-bench-speedhq-dump WxH N/D LOOP_SEC OUT.avi
// Prints frames=, mean_bytes= and mbit_per_s= (at the nominal rate), and
// the CPU per frame of decoding them to UYVY in process (no network) over
// five rounds of the frames: builtin_ms= our decoder, builtin_plain_ms= the
// same on its plain path, libavcodec_ms= libavcodec and packing its planes.
#include "patternrenderer.h"
#include "sourceoptions.h"
#include "speedhq422decoder.h"
#include "speedhqdecoder.h"
#include "speedhqencoder.h"
#include "wireformat.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Low byte first, as RIFF wants its numbers whatever the machine's own order: 0x10 becomes 10 00
// 00 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void putTag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}
// Fills in a size that was written as 0 because its chunk was not finished yet. The four bytes
// must already exist.
void patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A minimal AVI: one video stream of 'SHQ2' (SpeedHQ 4:2:2) key frames.
std::vector<uint8_t> makeAvi(const std::vector<std::vector<uint8_t>>& frames, int w, int h, int rateN,
                             int rateD) {
  size_t largest = 0;
  for (const auto& f : frames)
    largest = std::max(largest, f.size());
  std::vector<uint8_t> out;
  putTag(out, "RIFF");
  put32(out, 0);
  putTag(out, "AVI ");

  putTag(out, "LIST");
  const size_t hdrlSize = out.size();
  put32(out, 0);
  putTag(out, "hdrl");
  putTag(out, "avih");
  put32(out, 56);
  // Microseconds per frame, cut to a whole number: 60000/1001 gives 16683. The stream header below
  // keeps the exact rate as a fraction.
  put32(out, uint32_t(1000000.0 * rateD / rateN));
  put32(out, 0);
  put32(out, 0);
  put32(out, 0x10); // has index
  put32(out, uint32_t(frames.size()));
  put32(out, 0);
  put32(out, 1);
  put32(out, uint32_t(largest));
  put32(out, uint32_t(w));
  put32(out, uint32_t(h));
  for (int i = 0; i < 4; ++i)
    put32(out, 0);

  putTag(out, "LIST");
  const size_t strlSize = out.size();
  put32(out, 0);
  putTag(out, "strl");
  putTag(out, "strh");
  put32(out, 56);
  putTag(out, "vids");
  putTag(out, "SHQ2");
  put32(out, 0);
  put16(out, 0);
  put16(out, 0);
  put32(out, 0);
  put32(out, uint32_t(rateD));
  put32(out, uint32_t(rateN));
  put32(out, 0);
  put32(out, uint32_t(frames.size()));
  put32(out, uint32_t(largest));
  put32(out, 0xffffffffu);
  put32(out, 0);
  put16(out, 0);
  put16(out, 0);
  put16(out, uint16_t(w));
  put16(out, uint16_t(h));
  putTag(out, "strf");
  // The first 40 is the chunk's length, the second the bitmap header's own size field, which is
  // part of those 40 bytes.
  put32(out, 40);
  put32(out, 40);
  put32(out, uint32_t(w));
  put32(out, uint32_t(h));
  put16(out, 1);
  put16(out, 16);
  putTag(out, "SHQ2");
  put32(out, uint32_t(w * h * 2));
  for (int i = 0; i < 4; ++i)
    put32(out, 0);
  // A list's size leaves out its tag and the size field itself, hence the 4. Here it is 116: 4 for
  // "strl", 8 + 56 for the stream header and 8 + 40 for the format.
  patch32(out, strlSize, uint32_t(out.size() - strlSize - 4));
  patch32(out, hdrlSize, uint32_t(out.size() - hdrlSize - 4));

  putTag(out, "LIST");
  const size_t moviSize = out.size();
  put32(out, 0);
  const size_t moviStart = out.size();
  putTag(out, "movi");
  std::vector<std::pair<uint32_t, uint32_t>> index;
  for (const auto& f : frames) {
    // Index offsets count from the "movi" tag, so the first frame's is 4. They point at the
    // chunk's tag, while the length covers the frame's data alone.
    index.emplace_back(uint32_t(out.size() - moviStart), uint32_t(f.size()));
    putTag(out, "00dc");
    put32(out, uint32_t(f.size()));
    out.insert(out.end(), f.begin(), f.end());
    // RIFF chunks start at even offsets. The padding byte is in neither the chunk's size nor the
    // index: a frame of 1001 bytes says 1001 and takes 1002.
    if (f.size() % 2)
      out.push_back(0);
  }
  patch32(out, moviSize, uint32_t(out.size() - moviSize - 4));

  putTag(out, "idx1");
  put32(out, uint32_t(index.size() * 16));
  for (const auto& entry : index) {
    putTag(out, "00dc");
    put32(out, 0x10); // key frame
    put32(out, entry.first);
    put32(out, entry.second);
  }
  // The outermost size comes last, when everything is in place, and leaves out the first 8 bytes
  // of the file.
  patch32(out, 4, uint32_t(out.size() - 8));
  return out;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU milliseconds per frame of `decode(packet, size, out)` over `rounds` passes.
template <typename Decode>
double decodeMs(const std::vector<std::vector<uint8_t>>& frames, int w, int h, int rounds, Decode decode) {
  // Aligned as the receiver's frame blocks are.
  std::unique_ptr<uint8_t[], void (*)(uint8_t*)> out(
      static_cast<uint8_t*>(::operator new[](size_t(w) * h * 2, std::align_val_t(64))),
      [](uint8_t* p) { ::operator delete[](p, std::align_val_t(64)); });
  // The output block is allocated before the clock starts. One frame that fails to decode ends the
  // timing with -1, which is then printed as the figure.
  const double start = cpuSeconds();
  for (int round = 0; round < rounds; ++round)
    for (const auto& f : frames)
      if (!decode(f, out.get()))
        return -1;
  return 1000 * (cpuSeconds() - start) / (double(rounds) * double(frames.size()));
}

// Times a decoder behind the common interface. Creating it is not timed, but copying each packet
// into its buffer is.
double facadeMs(const std::vector<std::vector<uint8_t>>& frames, int w, int h,
                tavo::builtin::SpeedHqDecoder::Engine engine) {
  tavo::builtin::SpeedHqDecoder decoder(engine);
  return decodeMs(frames, w, h, 5, [&](const std::vector<uint8_t>& f, uint8_t* out) {
    uint8_t* packet = decoder.packetBuffer(f.size());
    if (!packet)
      return false;
    std::memcpy(packet, f.data(), f.size()); // as the socket would
    return decoder.decode(f.size(), w, h, out, w * 2);
  });
}

// Uses the built-in decoder directly in order to name its SIMD path, so the coded size and the
// padding have to be supplied here. The packet is copied inside the timed part, as in facadeMs(),
// to keep the figures comparable.
double builtinMs(const std::vector<std::vector<uint8_t>>& frames, int w, int h,
                 tavo::builtin::SimdPath path) {
  tavo::builtin::SpeedHq422Decoder decoder(path);
  std::vector<uint8_t> packet;
  const tavo::builtin::wire::CodedSize coded = tavo::builtin::wire::speedHqCodedSize(w, h);
  return decodeMs(frames, w, h, 5, [&](const std::vector<uint8_t>& f, uint8_t* out) {
    // The decoder gets kPadding bytes beyond the packet, and the size passed to it leaves them
    // out. The vector keeps its capacity, so it allocates only when a packet is larger than those
    // before.
    packet.resize(f.size() + tavo::builtin::SpeedHq422Decoder::kPadding);
    std::memcpy(packet.data(), f.data(), f.size());
    return decoder.decode(packet.data(), f.size(), coded.width, coded.height, w, h, out, size_t(w) * 2);
  });
}

} // namespace

int main(int argc, char** argv) {
  int w = 0, h = 0;
  tavo::source::FrameRate rate;
  // The width must be even because two neighbouring UYVY pixels share their colour samples.
  if (argc != 5 || std::sscanf(argv[1], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || w % 2 ||
      !tavo::source::parseFrameRate(argv[2], &rate) || std::atof(argv[3]) <= 0) {
    std::fprintf(stderr, "usage: tavo-bench-speedhq-dump WxH N/D LOOP_SEC OUT.avi\n");
    return 2;
  }
  if (!tavo::builtin::SpeedHqEncoder::available()) {
    std::fprintf(stderr, "tavo-bench-speedhq-dump: this build has no SpeedHQ\n");
    return 1;
  }
  // The loop length as tavo-source computes it.
  const int64_t loopMs = int64_t(std::atof(argv[3]) * 1000 + 0.5);
  // Rounded down to whole frames, but at least one: 2 s at 60000/1001 is 2000 * 60000 / 1001000,
  // or 119 frames.
  const int64_t count = std::max<int64_t>(1, loopMs * rate.n / (int64_t(1000) * rate.d));

  const tavo::source::PatternRenderer renderer(w, h, 0);
  tavo::builtin::SpeedHqEncoder encoder;
  std::vector<uint8_t> picture(size_t(w) * h * 2);
  std::vector<std::vector<uint8_t>> frames;
  size_t total = 0;
  for (int64_t i = 0; i < count; ++i) {
    renderer.render(i, picture.data(), w * 2);
    if (!encoder.encode(picture.data(), w * 2, w, h, rate.n, rate.d)) {
      std::fprintf(stderr, "tavo-bench-speedhq-dump: encoding failed\n");
      return 1;
    }
    // Copied out, so that the kept frames do not depend on the encoder's storage once the next
    // picture is encoded.
    frames.emplace_back(encoder.data(), encoder.data() + encoder.size());
    total += encoder.size();
  }
  const std::vector<uint8_t> avi = makeAvi(frames, w, h, rate.n, rate.d);
  FILE* file = std::fopen(argv[4], "wb");
  // Closing is checked too, since buffered bytes may reach the disk only then and a full disk
  // would show up there.
  if (!file || std::fwrite(avi.data(), 1, avi.size(), file) != avi.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "tavo-bench-speedhq-dump: cannot write %s\n", argv[4]);
    return 1;
  }
  const double mean = double(total) / double(count);
  using tavo::builtin::SpeedHqDecoder;
  // The timings run as arguments of this call, in an order the language leaves open. Each makes
  // its own decoder and takes its own start time, so the order does not matter to them.
  std::printf(
      "frames=%lld mean_bytes=%.0f mbit_per_s=%.1f quantiser=%d builtin_ms=%.3f builtin_plain_ms=%.3f "
      "libavcodec_ms=%.3f\n",
      static_cast<long long>(count), mean, mean * 8 * rate.n / rate.d / 1e6,
      tavo::builtin::SpeedHqEncoder::quantiser(), facadeMs(frames, w, h, SpeedHqDecoder::Engine::Builtin),
      builtinMs(frames, w, h, tavo::builtin::SimdPath::Plain),
      facadeMs(frames, w, h, SpeedHqDecoder::Engine::Libavcodec));
  return 0;
}
