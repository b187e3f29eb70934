#pragma once

#include "frameconverter.h"
#include "ndi/framesink.h"

#include <atomic>
#include <cstdint>
#include <functional>

// Brings the preview one frame at a time from the receiving thread of the
// previewed source to the GUI thread. The GUI asks for a frame (request);
// the receiving thread converts the next frame of the source, straight from
// the runtime's memory to planar YUV 4:2:0 at the size the GUI set, and calls
// ready. The planes are the GUI's from then until it gives them back
// (release), and only then can it ask again. Every frame offered meanwhile,
// and every frame of another source, is left alone: no copy, no conversion.
// The state, the source and the size are atomics; the planes change hands
// with the state.
class PreviewFeed : public FrameSink {
public:
  // ready(width, height): a frame of that size has been converted; called in
  // the converting thread, it must only post to the GUI thread.
  explicit PreviewFeed(std::function<void(int width, int height)> ready);

  // GUI thread.
  void setSource(int index); // -1: none
  // Device pixels to convert to; an empty size converts nothing.
  void setSize(int width, int height);
  // Asks for the next frame of the source, unless one is asked for already or
  // the planes are still out.
  void request();
  // Gives the planes back after their upload.
  void release();
  // The planes of the last frame converted: valid from ready() to release().
  const FrameConverter& planes() const { return converter; }
  // Frames converted so far.
  int64_t framesConverted() const { return converted.load(); }
  // Takes no frame any more and waits for a conversion in progress: ready is
  // never called after it returns.
  void close();

  // Receiving thread.
  void offerFrame(int sourceIndex, int fourcc, int width, int height, int stride,
                  const uint8_t* data) override;

private:
  enum State { Idle, Wanted, Converting, Delivered, Closed };

  std::function<void(int, int)> ready;
  std::atomic<int> state{Idle};
  std::atomic<int> source{-1};
  std::atomic<uint64_t> size{0}; // width << 32 | height, read in one piece
  std::atomic<int64_t> converted{0};
  FrameConverter
      converter; // used by the thread that moved the state to Converting, and by the GUI while Delivered
};
