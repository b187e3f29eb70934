// Recycles PacketBuffers so that a steady stream allocates nothing per frame.
#pragma once

#include "packetbuffer.h"

#include <mutex>
#include <vector>

namespace tavo::builtin {

class PacketPool {
public:
  PacketPool() = default;
  ~PacketPool();
  PacketPool(const PacketPool&) = delete;
  PacketPool& operator=(const PacketPool&) = delete;

  // A buffer of `size` bytes, reused when one is free. Must not outlive the pool.
  PacketRef acquire(size_t size);
  // Called by the last reference of a buffer.
  void recycle(PacketBuffer* buffer);

private:
  std::mutex mutex_;
  std::vector<PacketBuffer*> free_;
};

} // namespace tavo::builtin
