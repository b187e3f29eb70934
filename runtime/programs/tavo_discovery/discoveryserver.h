// tavo-discovery's network side: a TCP listener and its clients in one poll
// loop, with ServerRegistry keeping the state.
#pragma once

#include "serverregistry.h"

#include <atomic>
#include <chrono>
#include <map>
#include <string>

namespace tavo::discovery {

class DiscoveryServer {
public:
  // A client that has not said Hello and then registered or subscribed by
  // then is dropped: it only holds a slot.
  static constexpr std::chrono::seconds kIdleTimeout{5};

  explicit DiscoveryServer(ServerRegistry::Limits limits = {});
  ~DiscoveryServer();
  DiscoveryServer(const DiscoveryServer&) = delete;
  DiscoveryServer& operator=(const DiscoveryServer&) = delete;

  // address "a.b.c.d" (or "::" style IPv6); false with *error set.
  bool listen(const std::string& address, uint16_t port, std::string* error);
  std::string boundAddress() const; // "a.b.c.d:port" as bound
  // Serves until stop() or a signal written to stopFd (if >= 0) is readable.
  void run(int stopFd);

private:
  struct Connection {
    int fd;
    std::chrono::steady_clock::time_point since;
  };
  void accept();
  void drop(ServerRegistry::ClientId id);
  bool readFrom(ServerRegistry::ClientId id);
  bool writeTo(ServerRegistry::ClientId id);

  ServerRegistry registry_;
  int listenFd_ = -1;
  ServerRegistry::ClientId nextId_ = 1;
  std::map<ServerRegistry::ClientId, Connection> connections_;
};

// "ADDR:PORT", "[v6]:PORT" or ":PORT"; false when malformed.
bool parseListenAddress(const std::string& text, std::string* address, uint16_t* port);

} // namespace tavo::discovery
