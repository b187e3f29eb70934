#include "packetpool.h"

#include <new>

namespace tavo::builtin {

namespace {
constexpr size_t kMaxFreeBuffers = 16;
}

PacketPool::~PacketPool() {
  for (PacketBuffer* buffer : free_)
    delete buffer;
}

PacketRef PacketPool::acquire(size_t size) {
  PacketBuffer* buffer = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first that fits, else the largest, to be grown.
    size_t best = free_.size();
    for (size_t i = 0; i < free_.size(); ++i) {
      if (free_[i]->capacity() >= size) {
        best = i;
        break;
      }
      if (best == free_.size() || free_[i]->capacity() > free_[best]->capacity())
        best = i;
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
