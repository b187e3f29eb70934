// The discovery server's state without sockets: clients, their sources and
// what each client is owed. Bytes in, bytes out, so tests and fuzzers drive
// it directly; DiscoveryServer moves the bytes.
#pragma once

#include "serverprotocol.h"
#include "socketplatform.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tavo::discovery {

class ServerRegistry {
public:
  struct Limits {
    size_t maxClients = 256;
    size_t maxEntries = 1024;
    size_t maxPerClient = 64; // tavo-source serves at most 64 sources
    // A subscriber that lets this much pile up is not reading: dropped.
    // Room for the whole table once, with margin.
    size_t maxOutput = 2u << 20;
  };
  using ClientId = uint64_t;

  explicit ServerRegistry(Limits limits);
  ServerRegistry()
      : ServerRegistry(Limits{}) {}

  // False when the server is full; the caller closes the connection. A
  // client on another host may register only urls that name another host
  // than this one (checkedRemoteUrl against hostAddresses), listed in their
  // plain form: it cannot steer this host's finders to its own services.
  bool addClient(ClientId id, bool onOtherHost = false);
  // This host's addresses, for the check above.
  void setHostAddresses(std::vector<tavo::builtin::platform::IpAddress> addresses) {
    hostAddresses_ = std::move(addresses);
  }
  // Bytes the client sent. False: it broke the protocol or a limit; the
  // caller drops it (removeClient).
  bool receive(ClientId id, const uint8_t* data, size_t size);
  // Its sources leave with it.
  void removeClient(ClientId id);

  // Bytes owed to the client; the caller erases what it has written.
  std::vector<uint8_t>* output(ClientId id);
  // It fell further behind than maxOutput: drop it.
  bool overflowing(ClientId id) const;
  bool greeted(ClientId id) const;

  size_t clientCount() const { return clients_.size(); }
  size_t entryCount() const { return entries_.size(); }

private:
  struct Client {
    std::vector<uint8_t> input; // at most one partial frame between calls
    std::vector<uint8_t> output;
    bool greeted = false;
    bool subscribed = false;
    bool overflow = false;
    bool onOtherHost = false;
    std::map<uint32_t, uint32_t> sources; // the client's source id -> entry
  };
  struct Entry {
    ClientId owner;
    tavo::builtin::ServerFrame added; // the Added frame finders get
  };

  bool handle(ClientId id, Client& client, const tavo::builtin::ServerFrame& frame);
  void send(Client& client, const tavo::builtin::ServerFrame& frame);
  void broadcast(const tavo::builtin::ServerFrame& frame);
  uint32_t newEntryId();

  Limits limits_;
  std::map<ClientId, Client> clients_;
  std::map<uint32_t, Entry> entries_;
  uint32_t lastEntry_ = 0;
  std::vector<tavo::builtin::platform::IpAddress> hostAddresses_;
};

} // namespace tavo::discovery
