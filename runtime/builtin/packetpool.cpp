#include "packetpool.h"

#include <new>

namespace tavo::builtin {

namespace {
// Enough for every frame still queued somewhere when many receivers lag.
constexpr size_t kMaxFreeBuffers = 64;
} // namespace

PacketPool::~PacketPool() {
  for (PacketBuffer* buffer : free_)
    delete buffer;
}

PacketRef PacketPool::acquire(size_t size) {
  PacketBuffer* buffer = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The smallest that fits (audio must not take a video frame's buffer),
    // else the largest, to be grown.
    size_t best = free_.size();
    bool fits = false;
    for (size_t i = 0; i < free_.size(); ++i) {
      const size_t capacity = free_[i]->capacity();
      if (capacity >= size) {
        if (!fits || capacity < free_[best]->capacity())
          best = i;
        fits = true;
      } else if (!fits && (best == free_.size() || capacity > free_[best]->capacity())) {
        best = i;
      }
    }
    if (best < free_.size()) {
      buffer = free_[best];
      free_[best] = free_.back();
      free_.pop_back();
    }
  }
  if (!buffer)
    buffer = new (std::nothrow) PacketBuffer(this);
  if (!buffer)
    return PacketRef();
  PacketRef ref(buffer);
  if (!buffer->resize(size))
    return PacketRef();
  return ref;
}

void PacketPool::recycle(PacketBuffer* buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_.size() < kMaxFreeBuffers) {
    if (free_.capacity() < kMaxFreeBuffers)
      free_.reserve(kMaxFreeBuffers);
    free_.push_back(buffer);
  } else {
    delete buffer;
  }
}

} // namespace tavo::builtin
