/*
 * Lends out aligned memory blocks for frames and takes them back, with one mutex over the block
 * list and the byte total. A free block that is large enough is preferred, then a free one that is
 * too small is regrown, and only then is a block added.
 */
#include "framepool.h"

#include <new>

namespace tavo::builtin {

uint8_t* FramePool::acquire(size_t size, FrameStamp stamp) {
  std::lock_guard<std::mutex> lock(mutex_);
  Block* spare = nullptr;
  for (Block& b : blocks_) {
    if (b.out)
      continue;
    if (b.capacity >= size) {
      b.out = true;
      b.stamp = stamp;
      return b.bytes.get();
    }
    spare = &b;
  }
  if (!spare) {
    if (blocks_.size() >= kMaxBlocks)
      return nullptr;
    blocks_.emplace_back();
    spare = &blocks_.back();
  }
  // Grow a free block that is too small (the frame size changed).
  if (bytes_ - spare->capacity + size > kMaxBytes)
    return nullptr;
  bytes_ -= spare->capacity;
  spare->bytes.reset(
      static_cast<uint8_t*>(::operator new[](size, std::align_val_t(kAlignment), std::nothrow)));
  // After a failed allocation the block stays listed as free with capacity 0, so a later acquire
  // can try it again and the byte total remains right.
  spare->capacity = spare->bytes ? size : 0;
  bytes_ += spare->capacity;
  if (!spare->bytes)
    return nullptr;
  spare->out = true;
  spare->stamp = stamp;
  return spare->bytes.get();
}

bool FramePool::release(const void* ptr) {
  return release(ptr, nullptr);
}

bool FramePool::release(const void* ptr, FrameStamp stamp) {
  return release(ptr, &stamp);
}

bool FramePool::release(const void* ptr, const FrameStamp* stamp) {
  if (!ptr)
    return false;
  std::lock_guard<std::mutex> lock(mutex_);
  for (Block& b : blocks_) {
    if (b.bytes.get() == ptr && b.out && (!stamp || b.stamp == *stamp)) {
      b.out = false;
      return true;
    }
  }
  return false;
}

} // namespace tavo::builtin
