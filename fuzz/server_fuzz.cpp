// The discovery server's TCP protocol: one frame parsed on its own, then the
// input read as a script of client actions (connect, send bytes or a
// well-formed frame, read what is owed, hang up) played against a registry
// with small limits, dropping clients as the server does.
#include "serverprotocol.h"
#include "serverregistry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace tavo::builtin;
using tavo::discovery::ServerRegistry;

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "server_fuzz: %s\n", what);
    std::abort();
  }
}

void checkFrame(const uint8_t* data, size_t size) {
  ServerFrame frame;
  size_t used = 0;
  const FrameStatus status = parseServerFrame(data, size, &frame, &used);
  if (status == FrameStatus::NeedMore)
    require(size < kServerFrameHeader + kMaxServerFrameBody, "more wanted than a frame can hold");
  if (status != FrameStatus::Complete)
    return;
  require(used > kServerFrameHeader && used <= size, "frame size outside the input");
  // What we accept, we must be able to send on unchanged (a Register becomes
  // the Added frame every finder gets).
  const std::vector<uint8_t> bytes = encodeServerFrame(frame);
  require(!bytes.empty(), "accepted frame cannot be encoded");
  ServerFrame again;
  size_t againUsed = 0;
  require(parseServerFrame(bytes.data(), bytes.size(), &again, &againUsed) == FrameStatus::Complete &&
              againUsed == bytes.size() && again == frame,
          "encoded frame parses differently");
  if (frame.type == ServerFrameType::Register) {
    ServerFrame added = frame;
    added.type = ServerFrameType::Added;
    added.entry = 1;
    require(!encodeServerFrame(added).empty(), "registered source cannot be announced");
  }
}

// A client's picture of the table, from what the server sent it.
struct View {
  std::map<uint32_t, ServerFrame> entries;
};

class Script {
public:
  Script(const uint8_t* data, size_t size)
      : data_(data)
      , size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  const uint8_t* take(size_t& n) {
    n = std::min(n, size_ - at_);
    const uint8_t* p = data_ + at_;
    at_ += n;
    return p;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

ServerFrame canned(Script& script) {
  const uint8_t kind = script.byte();
  ServerFrame f;
  f.sourceId = uint32_t(script.byte() % 6) + 1;
  switch (kind % 4) {
  case 0:
    f.type = ServerFrameType::Hello;
    break;
  case 1:
    f.type = ServerFrameType::Register;
    f.instance = 7;
    f.name = "HOST (" + std::to_string(kind) + ")";
    f.url = "10.0.0.1:" + std::to_string(1000 + kind);
    f.hostId = "host fuzz";
    break;
  case 2:
    f.type = ServerFrameType::Unregister;
    break;
  default:
    f.type = ServerFrameType::Subscribe;
    break;
  }
  return f;
}

void drain(ServerRegistry& registry, ServerRegistry::ClientId id, View& view) {
  std::vector<uint8_t>* out = registry.output(id);
  if (!out)
    return;
  size_t at = 0;
  while (at < out->size()) {
    ServerFrame frame;
    size_t used = 0;
    require(parseServerFrame(out->data() + at, out->size() - at, &frame, &used) == FrameStatus::Complete,
            "server sent a broken frame");
    at += used;
    if (frame.type == ServerFrameType::Added) {
      view.entries[frame.entry] = frame;
    } else if (frame.type == ServerFrameType::Removed) {
      require(view.entries.erase(frame.entry) == 1, "server removed an entry it never sent");
    }
  }
  out->clear();
  require(view.entries.size() <= registry.entryCount(), "client sees more entries than there are");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkFrame(data, size);

  ServerRegistry::Limits limits;
  limits.maxClients = 4;
  limits.maxEntries = 8;
  limits.maxPerClient = 3;
  limits.maxOutput = 2048;
  limits.maxClientsPerAddress = 2;
  limits.maxEntriesPerAddress = 4;
  ServerRegistry registry(limits);
  std::map<ServerRegistry::ClientId, View> views;

  Script script(data, size);
  while (script.more()) {
    const uint8_t op = script.byte();
    const ServerRegistry::ClientId id = (op >> 3) & 7;
    bool keep = true;
    switch (op & 7) {
    case 0:
      // Bit 6: a client on another host, on one of two addresses.
      if (registry.addClient(id, op & 0x40, op & 0x80 ? "10.0.0.1" : "10.0.0.2"))
        views[id] = View{};
      break;
    case 1: {
      size_t n = script.byte();
      const uint8_t* bytes = script.take(n);
      keep = registry.receive(id, bytes, n);
      break;
    }
    case 2:
      registry.removeClient(id);
      views.erase(id);
      break;
    case 3:
      drain(registry, id, views[id]);
      break;
    default: {
      const std::vector<uint8_t> bytes = encodeServerFrame(canned(script));
      keep = registry.receive(id, bytes.data(), bytes.size());
      break;
    }
    }
    if (!keep) { // the server drops a client that breaks the protocol
      registry.removeClient(id);
      views.erase(id);
    }
    for (ServerRegistry::ClientId client = 0; client < 8; ++client) {
      if (registry.overflowing(client)) { // ... or does not read
        registry.removeClient(client);
        views.erase(client);
      }
      if (const std::vector<uint8_t>* out = registry.output(client))
        require(out->size() <= limits.maxOutput, "output over its bound");
    }
    require(registry.clientCount() <= limits.maxClients, "clients over their bound");
    require(registry.entryCount() <= limits.maxEntries, "entries over their bound");
    require(registry.entryCount() <= registry.clientCount() * limits.maxPerClient, "entries without owners");
  }
  return 0;
}
