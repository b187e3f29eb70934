/*
 * Passes one converter's planes between two threads through a single atomic state that goes from
 * Idle to Wanted, Converting, Delivered and back to Idle. request() and release() move it only
 * from the state they expect, so a call at another moment changes nothing, and no step leads out
 * of Closed.
 */
#include "previewfeed.h"

#include <thread>

PreviewFeed::PreviewFeed(std::function<void(int, int)> ready)
    : ready(std::move(ready)) {}

void PreviewFeed::setSource(int index) {
  source = index;
}

void PreviewFeed::setSize(int width, int height) {
  const bool usable = width > 0 && height > 0;
  size = usable ? uint64_t(uint32_t(width)) << 32 | uint32_t(height) : 0;
}

void PreviewFeed::request() {
  int expected = Idle;
  state.compare_exchange_strong(expected, Wanted);
}

void PreviewFeed::release() {
  // Delivered is set just after ready() is called: the GUI may be quicker.
  while (state.load() == Converting)
    std::this_thread::yield();
  int expected = Delivered;
  state.compare_exchange_strong(expected, Idle);
}

void PreviewFeed::close() {
  for (;;) {
    int now = state.load();
    if (now == Closed)
      return;
    // A conversion is waited out because offerFrame() ends it with a plain store, which would
    // overwrite Closed.
    if (now == Converting) {
      std::this_thread::yield();
      continue;
    }
    if (state.compare_exchange_weak(now, Closed))
      return;
  }
}

void PreviewFeed::offerFrame(int sourceIndex, int fourcc, int width, int height, int stride,
                             const uint8_t* data) {
  if (sourceIndex != source.load() || state.load() != Wanted)
    return;
  // The exchange claims the converter; it fails when close() came after the check above.
  int expected = Wanted;
  if (!state.compare_exchange_strong(expected, Converting))
    return;
  const uint64_t to = size.load();
  const int outWidth = int(to >> 32), outHeight = int(to & 0xffffffffu);
  // Nothing to draw into, or a frame that cannot be drawn: the next one may be.
  if (to == 0 || !converter.convert(data, fourcc, width, height, stride, outWidth, outHeight)) {
    // While the state is Converting only this thread changes it, so a plain store is enough.
    state = Wanted;
    return;
  }
  ++converted;
  ready(width, height);
  state = Delivered;
}
