// Reference-counted bytes of one outgoing payload, shared by every connection
// that sends it and handed back to its pool when the last one is done.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavo::builtin {

class PacketPool;

class PacketBuffer {
public:
  explicit PacketBuffer(PacketPool* pool)
      : pool_(pool) {}
  PacketBuffer(const PacketBuffer&) = delete;
  PacketBuffer& operator=(const PacketBuffer&) = delete;

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  // Grows the storage only when it is too small; the contents are not kept.
  bool resize(size_t size);

  void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release();

private:
  std::atomic<int> refs_{0};
  std::unique_ptr<uint8_t[]> bytes_;
  size_t capacity_ = 0;
  size_t size_ = 0;
  PacketPool* pool_;
};

// An owning handle; copies share the buffer.
class PacketRef {
public:
  PacketRef() = default;
  explicit PacketRef(PacketBuffer* buffer)
      : buffer_(buffer) {
    if (buffer_)
      buffer_->retain();
  }
  PacketRef(const PacketRef& other)
      : PacketRef(other.buffer_) {}
  PacketRef(PacketRef&& other) noexcept
      : buffer_(other.buffer_) {
    other.buffer_ = nullptr;
  }
  PacketRef& operator=(PacketRef other) noexcept {
    std::swap(buffer_, other.buffer_);
    return *this;
  }
  ~PacketRef() { reset(); }
  void reset() {
    if (buffer_)
      buffer_->release();
    buffer_ = nullptr;
  }
  PacketBuffer* get() const { return buffer_; }
  PacketBuffer* operator->() const { return buffer_; }
  explicit operator bool() const { return buffer_ != nullptr; }

private:
  PacketBuffer* buffer_ = nullptr;
};

} // namespace tavo::builtin
