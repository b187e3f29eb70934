#pragma once

#include <cstdint>

// Looks at a receiver's video frames in the receiving thread, while the
// runtime still holds the frame's memory: a consumer that wants only some
// frames (the preview) takes what it needs from those and leaves every other
// frame alone, without a copy.
class FrameSink {
public:
  virtual ~FrameSink() = default;
  // Called for every video frame the receiver captures of the source at
  // sourceIndex: `height` rows `stride` bytes apart of the packed format
  // `fourcc` (an NDI FourCC). `data` is valid only during the call. Returns at
  // once for a frame it does not want.
  virtual void offerFrame(int sourceIndex, int fourcc, int width, int height, int stride,
                          const uint8_t* data) = 0;
};
