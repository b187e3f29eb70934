// The handles of the built-in backend. A handle is an opaque value from one
// process-wide counter, never an address: a value names one object of one
// kind, once, and is never handed out again, so a destroyed or foreign handle
// stays refused whatever is created later. Objects are held by shared
// ownership: a call works on a reference of its own, so an object destroyed
// by another thread meanwhile stays whole until that call has returned.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tavo::builtin {

// Never 0, never repeated (64 bits do not run out).
inline uintptr_t nextHandleValue() {
  static std::atomic<uintptr_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// The live objects of one kind by handle.
template <class Object> class HandleTable {
public:
  template <class Handle> Handle add(std::shared_ptr<Object> object) {
    const uintptr_t value = nextHandleValue();
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.emplace(value, std::move(object));
    return reinterpret_cast<Handle>(value);
  }
  // Null for a null, destroyed or foreign handle.
  std::shared_ptr<Object> find(const void* handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects_.end() ? nullptr : it->second;
  }
  // Removes the object from the table; it lives on while calls still hold it.
  std::shared_ptr<Object> take(const void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == objects_.end())
      return nullptr;
    std::shared_ptr<Object> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return objects_.size();
  }

private:
  mutable std::mutex mutex_;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects_;
};

} // namespace tavo::builtin
