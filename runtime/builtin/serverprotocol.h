// Frames of the discovery server's TCP protocol (tavo-discovery and the
// runtime's client of it), as pure functions for tests and fuzzers. The
// layout is documented in docs/protocol.md, section Discovery.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavo::builtin {

constexpr uint16_t kDiscoveryServerPort = 5959;
constexpr size_t kMaxServerFrameBody = 1400; // type byte included
constexpr size_t kServerFrameHeader = 2;     // u16 length

enum class ServerFrameType : uint8_t {
  Hello = 0x01,    // client: protocol check, first frame
  Register = 0x02, // client: a source of its own
  Unregister = 0x03,
  Subscribe = 0x04, // client: send me the table and its changes
  Welcome = 0x81,   // server: answer to Hello
  Added = 0x82,     // server: an entry appeared or changed
  Removed = 0x83,
  Refused = 0x84, // server: a Register not taken
};

enum class RefusedReason : uint8_t { TableFull = 1, TooManyFromClient = 2 };

struct ServerFrame {
  ServerFrameType type = ServerFrameType::Hello;
  uint32_t entry = 0;            // Added, Removed: the server's id of the entry
  uint64_t instance = 0;         // Register, Added: the sending process
  uint32_t sourceId = 0;         // Register, Unregister, Added, Refused
  uint8_t reason = 0;            // Refused
  std::string name, url, hostId; // Register, Added

  bool operator==(const ServerFrame& o) const;
};

// Empty when a field is outside its limits.
std::vector<uint8_t> encodeServerFrame(const ServerFrame& frame);

enum class FrameStatus { Complete, NeedMore, Malformed };
// Reads one frame from the start of data. Complete: *out filled, *consumed
// bytes used. NeedMore: a frame has begun but is not whole. Malformed: the
// peer is not speaking this protocol; drop it.
FrameStatus parseServerFrame(const uint8_t* data, size_t size, ServerFrame* out, size_t* consumed);

// "host", "host:port", "[v6]:port", comma-separated, as in TAVO_NDI_DISCOVERY.
struct ServerAddress {
  std::string host;
  uint16_t port = kDiscoveryServerPort;
  bool operator==(const ServerAddress& o) const { return host == o.host && port == o.port; }
};
std::vector<ServerAddress> parseServerList(const char* value);

} // namespace tavo::builtin
