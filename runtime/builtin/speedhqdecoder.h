// SpeedHQ 4:2:2 packets back to UYVY through libavcodec, packed in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavo::builtin {

class SpeedHqDecoder {
public:
  SpeedHqDecoder();
  ~SpeedHqDecoder();
  SpeedHqDecoder(const SpeedHqDecoder&) = delete;
  SpeedHqDecoder& operator=(const SpeedHqDecoder&) = delete;

  static bool available();

  // A buffer of at least size bytes (plus the codec's padding) for the next
  // packet; reused from frame to frame. Null when it cannot be had.
  uint8_t* packetBuffer(size_t size);
  // Decodes the packet in packetBuffer() and packs it into out as UYVY.
  bool decode(size_t size, int xres, int yres, uint8_t* out, int outStride);

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace tavo::builtin
