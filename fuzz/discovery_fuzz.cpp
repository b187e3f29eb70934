// Discovery datagrams from anyone on the network: one parsed on its own, then
// the input read as a run of datagrams (each prefixed by a 2-byte length) fed
// to a small source table as the discovery engine feeds it.
#include "discoverymessage.h"
#include "sourcetable.h"

#include <cstdio>
#include <cstdlib>

using namespace tavo::builtin;

namespace {

constexpr size_t kMaxEntries = 8;

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "discovery_fuzz: %s\n", what);
    std::abort();
  }
}

std::optional<DiscoveryMessage> parseChecked(const uint8_t* data, size_t size) {
  std::optional<DiscoveryMessage> message = parseDiscoveryMessage(data, size);
  if (message) {
    // What we accept, we must be able to send again unchanged.
    const std::vector<uint8_t> bytes = encodeDiscoveryMessage(*message);
    require(!bytes.empty(), "accepted message cannot be encoded");
    require(bytes.size() <= kMaxDiscoveryDatagram, "encoded message over the datagram limit");
    const std::optional<DiscoveryMessage> again = parseDiscoveryMessage(bytes.data(), bytes.size());
    require(again && *again == *message, "encoded message parses differently");
  }
  return message;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  parseChecked(data, size);

  SourceTable table("host fuzz", kMaxEntries);
  SourceTable::Clock::time_point now{};
  size_t at = 0;
  while (size - at >= 3) {
    const size_t length = size_t(data[at]) << 8 | data[at + 1];
    const uint8_t origin = data[at + 2] % 4;
    const std::string from = data[at + 2] & 4 ? "10.0.0.2" : "10.0.0.1"; // who sent it
    at += 3;
    if (length > size - at)
      break;
    const std::optional<DiscoveryMessage> m = parseChecked(data + at, length);
    at += length;
    now += std::chrono::milliseconds(250);
    if (m && m->type == DiscoveryType::Announce)
      table.update(m->instance, m->sourceId, origin, m->name, m->url, m->hostId,
                   now + std::chrono::seconds(m->ttlSeconds), from);
    else if (m && m->type == DiscoveryType::Goodbye)
      table.goodbye(m->instance, m->sourceId, origin, from);
    else if (m)
      table.removeOrigin(origin);
    table.expire(now);
    require(table.size() <= kMaxEntries, "source table over its bound");
    const std::vector<DiscoveredSource> all = table.list(true);
    require(all.size() == table.size(), "listed sources differ from the entries");
    require(table.list(false).size() <= all.size(), "more remote sources than sources");
    require(table.size() == 0 || table.nextExpiry() > now, "an expired source stays");
  }
  return 0;
}
