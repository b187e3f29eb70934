// The built-in backend's live senders, receivers and finders by handle.
// Calls take a shared reference, so an object stays whole while a call on it
// runs even if another thread destroys it; a null, destroyed or foreign
// handle is simply not found.
#pragma once

#include "ndireceiver.h"
#include "ndisender.h"
#include "tavo_ndi_ext.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace tavo::builtin {

class HandleRegistry {
public:
  template <class T>
  void* add(std::unordered_map<void*, std::shared_ptr<T>>& map, std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> lock(mutex);
    void* handle = object.get();
    map[handle] = std::move(object);
    return handle;
  }
  template <class T>
  std::shared_ptr<T> find(std::unordered_map<void*, std::shared_ptr<T>>& map, void* handle) {
    if (!handle)
      return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = map.find(handle);
    return it == map.end() ? nullptr : it->second;
  }
  template <class T>
  std::shared_ptr<T> take(std::unordered_map<void*, std::shared_ptr<T>>& map, void* handle) {
    if (!handle)
      return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = map.find(handle);
    if (it == map.end())
      return nullptr;
    std::shared_ptr<T> object = std::move(it->second);
    map.erase(it);
    return object;
  }
  size_t live() {
    std::lock_guard<std::mutex> lock(mutex);
    return senders.size() + receivers.size() + finders.size();
  }

  std::mutex mutex;
  std::unordered_map<void*, std::shared_ptr<NdiSender>> senders;
  std::unordered_map<void*, std::shared_ptr<NdiReceiver>> receivers;
  std::unordered_set<void*> finders; // owned by the finder code; counted here
  std::unordered_set<const tavo_ndi_prepared_video_t*> prepared;
};

} // namespace tavo::builtin
