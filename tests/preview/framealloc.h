// Frame copies whose releases are counted: the test binary replaces the
// global operator new[]/delete[], and a delete[] of a tracked frame is counted
// instead of freed, so its address cannot be reused while the test looks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace framealloc {

constexpr int Slots = 64;
inline std::atomic<void*> tracked[Slots];
inline std::atomic<int> releases[Slots];
inline std::atomic<int> nextSlot{0};

// A new[] buffer of `bytes`, tracked in slot `slot`.
inline uint8_t* newFrame(size_t bytes, int& slot) {
  auto* frame = new uint8_t[bytes];
  slot = nextSlot++ % Slots;
  releases[slot] = 0;
  tracked[slot] = frame;
  return frame;
}

inline int releaseCount(int slot) {
  return releases[slot].load();
}

// Forgets every tracked frame and frees it.
inline void reset() {
  for (int i = 0; i < Slots; ++i)
    std::free(tracked[i].exchange(nullptr));
}

} // namespace framealloc

void* operator new[](std::size_t bytes) {
  if (void* p = std::malloc(bytes ? bytes : 1))
    return p;
  throw std::bad_alloc();
}

void operator delete[](void* p) noexcept {
  if (!p)
    return;
  for (int i = 0; i < framealloc::Slots; ++i) {
    if (framealloc::tracked[i].load() == p) {
      ++framealloc::releases[i];
      return;
    }
  }
  std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
  operator delete[](p);
}
