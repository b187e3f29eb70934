// The runtime's side of a discovery server (TAVO_NDI_DISCOVERY): one TCP
// connection that registers this process's senders and subscribes to the
// server's list, reconnecting while the server is away. Driven by the
// DiscoveryEngine's thread, under its lock.
#pragma once

#include "serverprotocol.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavo::builtin {

class ServerClient {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kRetryInterval{2};
  static constexpr size_t kMaxEntries = 4096; // more from one server: it is dropped

  // What the server reports, for the engine's source table.
  struct Listener {
    virtual void serverAdded(int origin, const ServerFrame& added) = 0;
    virtual void serverRemoved(int origin, uint64_t instance, uint32_t sourceId) = 0;
    virtual void serverLost(int origin) = 0;

  protected:
    ~Listener() = default;
  };

  ServerClient(ServerAddress address, int origin, uint64_t instance, std::string hostId);
  ~ServerClient();
  ServerClient(const ServerClient&) = delete;
  ServerClient& operator=(const ServerClient&) = delete;

  const ServerAddress& address() const { return address_; }
  int fd() const { return fd_; }
  short events() const; // for poll, when fd() >= 0
  Clock::time_point nextRetry() const { return fd_ < 0 ? retryAt_ : Clock::time_point::max(); }

  void registerSource(uint32_t sourceId, const std::string& fullName, uint16_t port);
  void unregisterSource(uint32_t sourceId);

  // Looks the server's address up when a connection is due. Blocking (a
  // host name may take a while), so the engine calls it without its lock;
  // it touches only what nothing else touches.
  void resolve(Clock::time_point now);
  // Connects when due; handles what poll reported.
  void tick(Clock::time_point now, Listener& listener);
  void handle(short revents, Listener& listener);

private:
  void connectNow();
  void established();
  void disconnect(Listener& listener);
  void queue(const ServerFrame& frame);
  void queueRegister(uint32_t sourceId);
  bool readAll(Listener& listener);
  bool flush();

  const ServerAddress address_;
  const int origin_;
  const uint64_t instance_;
  const std::string hostId_;
  int fd_ = -1;
  bool connecting_ = false;
  Clock::time_point retryAt_ = Clock::time_point::min();
  std::string urlHost_; // our address as the server's network sees it
  bool serverOnThisHost_ = false;
  std::map<uint32_t, std::pair<std::string, uint16_t>> own_;
  std::map<uint32_t, std::pair<uint64_t, uint32_t>> entries_; // server entry -> source key
  std::vector<uint8_t> input_, output_;
  sockaddr_storage resolved_{};  // written by resolve(), used by the next connect
  socklen_t resolvedLength_ = 0; // 0: not found
  bool resolveTried_ = false;    // resolve() ran for the attempt now due
};

} // namespace tavo::builtin
