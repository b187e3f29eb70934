// SpeedHQ 4:2:2 packets to UYVY frames: what a receiver calls with the
// payload bytes of a compressed video message. Our own decoder
// (speedhq422decoder.h) does the work; TAVO_NDI_SPEEDHQ_DECODER=libavcodec
// has libavcodec decode instead (its planes then packed to UYVY), for
// comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavo::builtin {

class SpeedHqDecoder {
public:
  enum class Engine { Builtin, Libavcodec };

  // The engine from the environment.
  SpeedHqDecoder();
  explicit SpeedHqDecoder(Engine engine);
  ~SpeedHqDecoder();
  SpeedHqDecoder(const SpeedHqDecoder&) = delete;
  SpeedHqDecoder& operator=(const SpeedHqDecoder&) = delete;

  static bool available();

  // A buffer of at least size bytes (plus the decoder's padding) for the next
  // packet; reused from frame to frame. Null when it cannot be had.
  uint8_t* packetBuffer(size_t size);
  // Decodes the packet in packetBuffer() and writes it into out as UYVY.
  bool decode(size_t size, int xres, int yres, uint8_t* out, int outStride);

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace tavo::builtin
