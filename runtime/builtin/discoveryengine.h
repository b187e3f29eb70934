// The process-wide discovery of the built-in backend: one thread that
// announces this process's senders, answers queries, and keeps the table of
// sources that every finder of the process reads. It runs while a finder or
// an announced sender needs it.
#pragma once

#include "discoverymessage.h"
#include "multicastlink.h"
#include "serverclient.h"
#include "socketplatform.h"
#include "sourcetable.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavo::builtin {

class DiscoveryEngine final : private ServerClient::Listener {
public:
  // How often each source is announced, and how long a finder keeps it
  // without hearing it again (what a killed sender leaves behind).
  static constexpr std::chrono::milliseconds kAnnounceInterval{1000};
  static constexpr uint16_t kTtlSeconds = 5;

  // The running engine, started on first use.
  static std::shared_ptr<DiscoveryEngine> acquire();
  ~DiscoveryEngine();
  DiscoveryEngine(const DiscoveryEngine&) = delete;
  DiscoveryEngine& operator=(const DiscoveryEngine&) = delete;

  // False when no road works at all (then finders cannot be made).
  bool usable() const { return !links_.empty() || !servers_.empty(); }

  void announce(uint32_t sourceId, const std::string& fullName, uint16_t tcpPort);
  void withdraw(uint32_t sourceId);

  std::vector<DiscoveredSource> sources(bool includeLocal);
  // True as soon as sources(includeLocal) differs from `delivered`, false
  // when it still does not at the deadline or once `cancelled` is set (and
  // wakeWaiters() called).
  bool waitForChange(const std::vector<DiscoveredSource>& delivered, bool includeLocal,
                     std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& cancelled);
  void wakeWaiters();

  static std::string hostIdentity();
  // Table origins: multicast roads count up from 0, servers from here, so a
  // source heard by multicast is reached by the address heard there.
  static constexpr int kServerOrigin = 1000;

private:
  DiscoveryEngine();
  void run();
  void receiveFrom(const MulticastLink& link, int origin);
  void handle(const DiscoveryMessage& message, int origin, const std::string& from);
  void announceAll();
  void sendAll(const std::vector<uint8_t>& datagram);
  void wake();
  void serverAdded(int origin, const ServerFrame& added) override;
  void serverRemoved(int origin, uint64_t instance, uint32_t sourceId) override;
  void serverLost(int origin) override;

  struct OwnSource {
    std::string fullName;
    uint16_t port;
  };

  const int pid_; // the process whose thread runs this engine
  const uint64_t instance_;
  const std::string hostId_;
  std::vector<std::unique_ptr<MulticastLink>> links_;  // [0] loopback when it opened
  std::vector<std::unique_ptr<ServerClient>> servers_; // roads kServerOrigin + i
  platform::WakeSignal wakeSignal_;

  std::mutex mutex_;
  std::condition_variable changed_;
  SourceTable table_;
  std::map<uint32_t, OwnSource> own_;
  std::chrono::steady_clock::time_point replyAt_ = std::chrono::steady_clock::time_point::max();
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

} // namespace tavo::builtin
