/*
 * Turns the bytes clients send into a table of listed sources and into bytes owed to subscribers.
 * receive() cuts the input into frames, handle() checks them against the client's state, and
 * registerSource() and unregisterSource() change the table and broadcast the change. A listed
 * source lives in two places, its owner's sources map and entries_, and both must change together.
 * A failing client is not removed here: it is reported by a false result or the overflow flag, and
 * the caller then calls removeClient().
 */
#include "serverregistry.h"
#include "remoteurl.h"

#include <algorithm>

namespace tavo::discovery {

using tavo::builtin::FrameStatus;
using tavo::builtin::ServerFrame;
using tavo::builtin::ServerFrameType;

ServerRegistry::ServerRegistry(Limits limits)
    : limits_(limits) {}

bool ServerRegistry::addClient(ClientId id, bool onOtherHost, const std::string& address) {
  if (clients_.size() >= limits_.maxClients || clients_.count(id))
    return false;
  if (onOtherHost && clientsAt(address) >= limits_.maxClientsPerAddress)
    return false;
  Client& client = clients_[id];
  client.onOtherHost = onOtherHost;
  // Clients of this host all keep the empty address, so registerSource() lets them take over each
  // other's sources, like processes on one remote address.
  client.address = onOtherHost ? address : std::string();
  return true;
}

size_t ServerRegistry::clientsAt(const std::string& address) const {
  size_t count = 0;
  for (const auto& [id, client] : clients_)
    count += client.onOtherHost && client.address == address;
  return count;
}

size_t ServerRegistry::entriesAt(const std::string& address) const {
  size_t count = 0;
  for (const auto& [id, client] : clients_)
    if (client.onOtherHost && client.address == address)
      count += client.sources.size();
  return count;
}

void ServerRegistry::removeClient(ClientId id) {
  auto it = clients_.find(id);
  if (it == clients_.end())
    return;
  // The client is erased before the broadcasts, so that none is queued for it; its sources must be
  // moved out before that, as they are still needed.
  const auto sources = std::move(it->second.sources);
  clients_.erase(it);
  for (const auto& [sourceId, entry] : sources) {
    entries_.erase(entry);
    ServerFrame removed;
    removed.type = ServerFrameType::Removed;
    removed.entry = entry;
    broadcast(removed);
  }
}

std::vector<uint8_t>* ServerRegistry::output(ClientId id) {
  auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : &it->second.output;
}

bool ServerRegistry::overflowing(ClientId id) const {
  auto it = clients_.find(id);
  return it != clients_.end() && it->second.overflow;
}

bool ServerRegistry::active(ClientId id) const {
  auto it = clients_.find(id);
  return it != clients_.end() && it->second.active;
}

// Queues a frame whole or not at all, so the output never ends in half a frame. With the default
// limit of 2097152 bytes and 2097100 waiting, a 60-byte frame sets overflow, and later frames are
// skipped as well.
void ServerRegistry::send(Client& client, const ServerFrame& frame) {
  if (client.overflow)
    return;
  const auto bytes = tavo::builtin::encodeServerFrame(frame);
  if (client.output.size() + bytes.size() > limits_.maxOutput) {
    client.overflow = true;
    return;
  }
  client.output.insert(client.output.end(), bytes.begin(), bytes.end());
}

// Only queues and flags, and removes no client, so callers may keep their Client references across
// it.
void ServerRegistry::broadcast(const ServerFrame& frame) {
  for (auto& [id, client] : clients_)
    if (client.subscribed)
      send(client, frame);
}

// Wrapping past 4294967295 gives 0, which is skipped like a number still in use. With the default
// 1024 entries a free number is soon found.
uint32_t ServerRegistry::newEntryId() {
  do
    ++lastEntry_;
  while (lastEntry_ == 0 || entries_.count(lastEntry_));
  return lastEntry_;
}

bool ServerRegistry::receive(ClientId id, const uint8_t* data, size_t size) {
  auto it = clients_.find(id);
  if (it == clients_.end())
    return false;
  Client& client = it->second;
  client.input.insert(client.input.end(), data, data + size);
  size_t offset = 0;
  // Parses with a moving offset and erases once at the end: if 100 bytes hold two frames of 40,
  // offset reaches 80 and the last 20 move to the front for the next call.
  for (;;) {
    ServerFrame frame;
    size_t used = 0;
    const FrameStatus status = tavo::builtin::parseServerFrame(client.input.data() + offset,
                                                               client.input.size() - offset, &frame, &used);
    if (status == FrameStatus::Malformed)
      return false;
    if (status == FrameStatus::NeedMore)
      break;
    offset += used;
    if (!handle(id, client, frame))
      return false;
  }
  client.input.erase(client.input.begin(), client.input.begin() + long(offset));
  return !client.overflow;
}

bool ServerRegistry::handle(ClientId id, Client& client, const ServerFrame& frame) {
  if (!client.greeted) {
    if (frame.type != ServerFrameType::Hello)
      return false;
    client.greeted = true;
    ServerFrame welcome;
    welcome.type = ServerFrameType::Welcome;
    send(client, welcome);
    return true;
  }
  switch (frame.type) {
  case ServerFrameType::Register:
    client.active = true;
    return registerSource(id, client, frame);
  case ServerFrameType::Unregister:
    unregisterSource(client, frame.sourceId); // an unknown id crossed with a refusal or a repeat: harmless
    return true;
  case ServerFrameType::Subscribe:
    if (client.subscribed)
      return false;
    client.subscribed = client.active = true;
    for (const auto& [entry, e] : entries_)
      send(client, e.added);
    return true;
  default:
    return false; // a second Hello, or frames only the server sends
  }
}

void ServerRegistry::unregisterSource(Client& client, uint32_t sourceId) {
  auto known = client.sources.find(sourceId);
  if (known == client.sources.end())
    return;
  ServerFrame removed;
  removed.type = ServerFrameType::Removed;
  // The number is copied into the frame before known is erased, since broadcast() still needs it.
  removed.entry = known->second;
  entries_.erase(known->second);
  client.sources.erase(known);
  broadcast(removed);
}

bool ServerRegistry::registerSource(ClientId id, Client& client, const ServerFrame& frame) {
  ServerFrame added = frame;
  if (client.onOtherHost) {
    const auto url = tavo::builtin::checkedRemoteUrl(frame.url, hostAddresses_);
    if (!url) { // not listed; an entry it replaces goes
      unregisterSource(client, frame.sourceId);
      return true;
    }
    added.url = *url;
  }
  // A source is one client's. Another client on the same address is that
  // host's process, connected again before its old connection was seen to
  // end: it takes the source over. One elsewhere is not listed, or it could
  // take a source's listing from another host and then end it.
  const auto held = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) {
    return e.second.owner != id && e.second.added.instance == frame.instance &&
           e.second.added.sourceId == frame.sourceId;
  });
  if (held != entries_.end()) {
    // at() finds the holder because entries_ lists only sources of present clients: removeClient()
    // erases them along with the client.
    Client& holder = clients_.at(held->second.owner);
    if (holder.address != client.address) {
      unregisterSource(client, frame.sourceId);
      return true;
    }
    // This erases the entry held points to, so held must not be used after it.
    unregisterSource(holder, frame.sourceId);
  }

  auto known = client.sources.find(frame.sourceId);
  const bool fresh = known == client.sources.end();
  // The limits apply to new sources only. A repeated Register keeps its entry number and sends
  // Added again with the new contents, even when the table is full.
  if (fresh) {
    tavo::builtin::RefusedReason reason{};
    // The limits per client and address are tested first, so they give the reason when the table
    // is full too. With the default 64, a client's 65th source is refused, but its connection
    // stays.
    if (client.sources.size() >= limits_.maxPerClient ||
        (client.onOtherHost && entriesAt(client.address) >= limits_.maxEntriesPerAddress))
      reason = tavo::builtin::RefusedReason::TooManyFromClient;
    else if (entries_.size() >= limits_.maxEntries)
      reason = tavo::builtin::RefusedReason::TableFull;
    if (reason != tavo::builtin::RefusedReason{}) {
      ServerFrame refused;
      refused.type = ServerFrameType::Refused;
      refused.sourceId = frame.sourceId;
      refused.reason = uint8_t(reason);
      send(client, refused);
      return true;
    }
  }
  const uint32_t entry = fresh ? newEntryId() : known->second;
  client.sources[frame.sourceId] = entry;
  added.type = ServerFrameType::Added;
  added.entry = entry;
  entries_[entry] = Entry{id, added};
  broadcast(added);
  return true;
}

} // namespace tavo::discovery
