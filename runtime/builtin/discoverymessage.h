// The datagrams of our multicast discovery (announce, query, goodbye), as
// pure functions so that tests and fuzzers can call them directly. The layout
// is documented in docs/protocol.md, section Discovery.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo::builtin {

enum class DiscoveryType : uint8_t { Announce = 1, Query = 2, Goodbye = 3 };

constexpr uint16_t kDiscoveryPort = 5958;
constexpr const char* kDiscoveryGroup = "239.255.84.86";
constexpr uint8_t kDiscoveryVersion = 1;

constexpr size_t kMaxSourceNameBytes = 511;
constexpr size_t kMaxUrlBytes = 255;
constexpr size_t kMaxHostIdBytes = 255;
constexpr uint16_t kMaxTtlSeconds = 600;
constexpr size_t kMaxDiscoveryDatagram =
    16 + 4 + 2 + 3 * 2 + kMaxSourceNameBytes + kMaxUrlBytes + kMaxHostIdBytes;

struct DiscoveryMessage {
  DiscoveryType type = DiscoveryType::Query;
  uint64_t instance = 0;   // random id of the sending process, never 0
  uint32_t sourceId = 0;   // announce, goodbye: the source within that process, never 0
  uint16_t ttlSeconds = 0; // announce: how long the entry stays without a new announce
  std::string name;        // announce: "HOST (name)"
  std::string url;         // announce: "a.b.c.d:port"
  std::string hostId;      // announce: identity of the announcing machine

  bool operator==(const DiscoveryMessage& other) const;
};

// Empty when a field is outside its limits.
std::vector<uint8_t> encodeDiscoveryMessage(const DiscoveryMessage& message);

// Nothing when the datagram is malformed, of another version, or a field is
// outside its limits.
std::optional<DiscoveryMessage> parseDiscoveryMessage(const uint8_t* data, size_t size);

// A source name or host identity: 1..limit bytes of well-formed UTF-8
// without control characters (C0, DEL, C1), direction marks (U+200E,
// U+200F, U+061C), bidirectional embeddings, overrides and isolates
// (U+202A..U+202E, U+2066..U+2069), zero-width characters (U+200B..U+200D,
// U+2060, U+FEFF) or line and paragraph separators (U+2028, U+2029).
bool isValidDiscoveryText(const std::string& text, size_t limit);
// "a.b.c.d:port" or "name:port": printable ASCII, a port of 1..65535.
bool isValidSourceUrl(const std::string& url);

} // namespace tavo::builtin
