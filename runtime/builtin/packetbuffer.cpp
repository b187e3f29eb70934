/*
 * Sizes a shared payload's storage and ends the buffer's life at its last release.
 */
#include "packetbuffer.h"

#include "packetpool.h"

#include <new>

namespace tavo::builtin {

bool PacketBuffer::resize(size_t size) {
  if (size > capacity_) {
    bytes_.reset(new (std::nothrow) uint8_t[size]);
    capacity_ = bytes_ ? size : 0;
    if (!bytes_) {
      size_ = 0;
      return false;
    }
  }
  size_ = size;
  return true;
}

void PacketBuffer::release() {
  // The count before the decrement comes back, so 1 means this was the last reference.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  if (pool_)
    pool_->recycle(this);
  else
    delete this;
}

} // namespace tavo::builtin
