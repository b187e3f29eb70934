// The discovery server's state without sockets: clients, their sources and
// what each client is owed. Bytes in, bytes out, so tests and fuzzers drive
// it directly; DiscoveryServer moves the bytes.
#pragma once

#include "serverprotocol.h"
#include "socketplatform.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavo::discovery {

class ServerRegistry {
public:
  struct Limits {
    size_t maxClients = 256;
    size_t maxEntries = 1024;
    size_t maxPerClient = 64; // tavo-source serves at most 64 sources
    // Clients on one address of another host, and the entries they hold
    // together, so that one host cannot take every slot: a few processes
    // with finders or senders, two full tavo-source processes.
    size_t maxClientsPerAddress = 8;
    size_t maxEntriesPerAddress = 128;
    // A subscriber that lets this much pile up is not reading: dropped.
    // Room for the whole table once, with margin.
    size_t maxOutput = 2u << 20;
  };
  using ClientId = uint64_t;

  explicit ServerRegistry(Limits limits);
  ServerRegistry()
      : ServerRegistry(Limits{}) {}

  // False when the server is full, or holds the most clients of `address`
  // (another host's, as text) already; the caller closes the connection. A
  // client on another host may register only urls that name another host
  // than this one (checkedRemoteUrl against hostAddresses), listed in their
  // plain form: it cannot steer this host's finders to its own services.
  // Nor can a client take over a source (instance and id) that a client on
  // another address holds: that Register is not listed.
  bool addClient(ClientId id, bool onOtherHost = false, const std::string& address = std::string());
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
  // It said Hello and then registered or subscribed: a client that does
  // neither for long only holds a slot.
  bool active(ClientId id) const;

  size_t clientCount() const { return clients_.size(); }
  size_t entryCount() const { return entries_.size(); }

private:
  struct Client {
    std::vector<uint8_t> input; // at most one partial frame between calls
    std::vector<uint8_t> output;
    bool greeted = false;
    bool active = false;
    bool subscribed = false;
    bool overflow = false;
    bool onOtherHost = false;
    std::string address;                  // when onOtherHost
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
  // Clients on the address of this one (another host's), and their entries.
  size_t clientsAt(const std::string& address) const;
  size_t entriesAt(const std::string& address) const;
  bool registerSource(ClientId id, Client& client, const tavo::builtin::ServerFrame& frame);
  void unregisterSource(Client& client, uint32_t sourceId);

  Limits limits_;
  std::map<ClientId, Client> clients_;
  std::map<uint32_t, Entry> entries_;
  uint32_t lastEntry_ = 0;
  std::vector<tavo::builtin::platform::IpAddress> hostAddresses_;
};

} // namespace tavo::discovery
