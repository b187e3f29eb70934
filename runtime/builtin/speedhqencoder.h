// UYVY frames to SpeedHQ 4:2:2 through libavcodec, at a fixed quantiser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavo::builtin {

class SpeedHqEncoder {
public:
  // At the fixed quantiser (2..31; 1 acts as 2).
  explicit SpeedHqEncoder(int quantiser = SpeedHqEncoder::quantiser());
  ~SpeedHqEncoder();
  SpeedHqEncoder(const SpeedHqEncoder&) = delete;
  SpeedHqEncoder& operator=(const SpeedHqEncoder&) = delete;

  // False when the build has no SpeedHQ.
  static bool available();
  // The fixed quantiser: TAVO_NDI_SPEEDHQ_Q (1..31) or our default.
  static int quantiser();

  // Compresses one frame; the packet stays valid until the next encode.
  bool encode(const uint8_t* uyvy, int stride, int xres, int yres, int rateN, int rateD);
  const uint8_t* data() const;
  size_t size() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace tavo::builtin
