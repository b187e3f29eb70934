// Source discovery of the built-in backend: finders and the process-wide
// announcer of this process's senders.
#pragma once

#include "tavo_ndi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavo::builtin {

class DiscoveryEngine;
struct DiscoveredSource;

// One finder: the process's source table as this finder last delivered it.
class Finder {
public:
  // Null when no road of discovery works.
  static std::shared_ptr<Finder> create(const NDIlib_find_create_t* settings);
  Finder(std::shared_ptr<DiscoveryEngine> engine, bool showLocal);
  ~Finder();
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  bool waitForSources(uint32_t timeoutMs);
  // Never null, even when empty: callers tell "no sources" from "no answer"
  // by the pointer. Valid until the next call or the finder's end.
  const NDIlib_source_t* currentSources(uint32_t* count);
  // The finder is being destroyed: a wait in progress returns false now, and
  // so does every later one.
  void close();

private:
  const std::shared_ptr<DiscoveryEngine> engine_;
  const bool showLocal_;
  std::atomic<bool> closed_{false};
  std::mutex mutex_;
  std::vector<DiscoveredSource> delivered_; // the strings array_ points into
  std::unique_ptr<NDIlib_source_t[]> array_;
};

// The HOST part of "HOST (name)": this machine's host name as NDI forms it.
std::string localHostName();

// Announces a sender of this process until withdrawn (which says goodbye).
// fullName is "HOST (name)", tcpPort the sender's listening port.
uint64_t announceSource(const std::string& fullName, uint16_t tcpPort);
void withdrawSource(uint64_t id);

} // namespace tavo::builtin
