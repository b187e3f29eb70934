// The receiver's frame memory: blocks handed to the caller with a captured
// frame and taken back when freed. Blocks are reused, so a steady stream
// allocates nothing per frame; a pointer that is not out (freed twice, or
// never ours) is refused. Since a block's address comes back with the next
// frame, the caller's free names the frame too (its stamp): a second free
// of a frame whose block already carries another is refused as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace tavo::builtin {

// What tells apart two frames that one block carried in turn.
struct FrameStamp {
  int kind = 0;     // NDIlib_frame_type_e
  int64_t time = 0; // the frame's timestamp (metadata: its timecode)
  bool operator==(const FrameStamp& o) const { return kind == o.kind && time == o.time; }
};

class FramePool {
public:
  // Caps against a caller that never frees.
  static constexpr size_t kMaxBlocks = 32;
  static constexpr size_t kMaxBytes = size_t(512) << 20;

  FramePool() { blocks_.reserve(kMaxBlocks); }
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // A block of at least size bytes marked as out with the frame it will
  // carry; null when the caps are reached.
  uint8_t* acquire(size_t size, FrameStamp stamp);
  // Takes a block back; false when ptr is not a block that is out.
  bool release(const void* ptr);
  // The caller's free: as release, but only while the block still carries
  // the frame stamped so.
  bool release(const void* ptr, FrameStamp stamp);

private:
  bool release(const void* ptr, const FrameStamp* stamp);

  // Blocks start on a cache line, so that whole lines of a frame can be
  // written past the caches (uyvypack.h).
  static constexpr size_t kAlignment = 64;
  struct AlignedDelete {
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(kAlignment)); }
  };
  struct Block {
    std::unique_ptr<uint8_t[], AlignedDelete> bytes;
    size_t capacity = 0;
    bool out = false;
    FrameStamp stamp;
  };
  mutable std::mutex mutex_;
  std::vector<Block> blocks_;
  size_t bytes_ = 0;
};

} // namespace tavo::builtin
