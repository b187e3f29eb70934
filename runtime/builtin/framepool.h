// The receiver's frame memory: blocks handed to the caller with a captured
// frame and taken back when freed. Blocks are reused, so a steady stream
// allocates nothing per frame; a pointer that is not out (freed twice, or
// never ours) is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tavo::builtin {

class FramePool {
public:
  // Caps against a caller that never frees.
  static constexpr size_t kMaxBlocks = 32;
  static constexpr size_t kMaxBytes = size_t(512) << 20;

  FramePool() { blocks_.reserve(kMaxBlocks); }
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // A block of at least size bytes marked as out; null when the caps are reached.
  uint8_t* acquire(size_t size);
  // Takes a block back; false when ptr is not a block that is out.
  bool release(const void* ptr);

private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
    bool out = false;
  };
  mutable std::mutex mutex_;
  std::vector<Block> blocks_;
  size_t bytes_ = 0;
};

} // namespace tavo::builtin
