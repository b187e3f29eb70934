#include "discoverymessage.h"
#include "bigendian.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

namespace tavo::builtin {

namespace {

constexpr uint8_t kMagic[4] = {'T', 'V', 'D', 'S'};
constexpr size_t kHeaderBytes = 16;

bool validAnnounce(const DiscoveryMessage& m) {
  return m.sourceId != 0 && m.ttlSeconds >= 1 && m.ttlSeconds <= kMaxTtlSeconds &&
         isValidDiscoveryText(m.name, kMaxSourceNameBytes) && isValidSourceUrl(m.url) &&
         isValidDiscoveryText(m.hostId, kMaxHostIdBytes);
}

bool valid(const DiscoveryMessage& m) {
  if (m.instance == 0)
    return false;
  switch (m.type) {
  case DiscoveryType::Announce:
    return validAnnounce(m);
  case DiscoveryType::Query:
    return true;
  case DiscoveryType::Goodbye:
    return m.sourceId != 0;
  }
  return false;
}

} // namespace

bool DiscoveryMessage::operator==(const DiscoveryMessage& o) const {
  return type == o.type && instance == o.instance && sourceId == o.sourceId && ttlSeconds == o.ttlSeconds &&
         name == o.name && url == o.url && hostId == o.hostId;
}

bool isValidDiscoveryText(const std::string& text, size_t limit) {
  if (text.empty() || text.size() > limit)
    return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f)
      return false;
  return true;
}

bool isValidSourceUrl(const std::string& url) {
  if (url.empty() || url.size() > kMaxUrlBytes)
    return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7f)
      return false;
  const size_t colon = url.rfind(':');
  if (colon == 0 || colon == std::string::npos || colon + 1 == url.size() || url.size() - colon > 6)
    return false;
  unsigned port = 0;
  for (size_t i = colon + 1; i < url.size(); ++i) {
    if (url[i] < '0' || url[i] > '9')
      return false;
    port = port * 10 + unsigned(url[i] - '0');
  }
  return port >= 1 && port <= 65535;
}

bool urlNamesOwnHost(const std::string& url) {
  std::string host = url.substr(0, url.rfind(':'));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const auto ownV4 = [](const uint8_t* a) { return a[0] == 127 || (a[0] | a[1] | a[2] | a[3]) == 0; };
  in_addr v4;
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
    return ownV4(reinterpret_cast<const uint8_t*>(&v4.s_addr));
  in6_addr v6;
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
    return IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6) ||
           (IN6_IS_ADDR_V4MAPPED(&v6) && ownV4(v6.s6_addr + 12));
  const std::string suffix = ".localhost";
  return strcasecmp(host.c_str(), "localhost") == 0 ||
         (host.size() > suffix.size() &&
          strcasecmp(host.c_str() + host.size() - suffix.size(), suffix.c_str()) == 0);
}

std::vector<uint8_t> encodeDiscoveryMessage(const DiscoveryMessage& m) {
  if (!valid(m))
    return {};
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  out.reserve(kMaxDiscoveryDatagram);
  out.push_back(kDiscoveryVersion);
  out.push_back(uint8_t(m.type));
  putBigEndian(out, 0, 2);
  putBigEndian(out, m.instance, 8);
  switch (m.type) {
  case DiscoveryType::Announce:
    putBigEndian(out, m.sourceId, 4);
    putBigEndian(out, m.ttlSeconds, 2);
    putText(out, m.name);
    putText(out, m.url);
    putText(out, m.hostId);
    break;
  case DiscoveryType::Goodbye:
    putBigEndian(out, m.sourceId, 4);
    break;
  case DiscoveryType::Query:
    break;
  }
  return out;
}

std::optional<DiscoveryMessage> parseDiscoveryMessage(const uint8_t* data, size_t size) {
  if (!data || size < kHeaderBytes || size > kMaxDiscoveryDatagram)
    return std::nullopt;
  for (int i = 0; i < 4; ++i)
    if (data[i] != kMagic[i])
      return std::nullopt;
  BigEndianReader in(data + 4, size - 4);
  if (in.read(1) != kDiscoveryVersion)
    return std::nullopt;
  const uint8_t type = uint8_t(in.read(1));
  in.read(2); // reserved: ignored so later minor additions stay readable
  DiscoveryMessage m;
  m.instance = in.read(8);
  switch (type) {
  case uint8_t(DiscoveryType::Announce):
    m.type = DiscoveryType::Announce;
    m.sourceId = uint32_t(in.read(4));
    m.ttlSeconds = uint16_t(in.read(2));
    m.name = in.text(kMaxSourceNameBytes);
    m.url = in.text(kMaxUrlBytes);
    m.hostId = in.text(kMaxHostIdBytes);
    break;
  case uint8_t(DiscoveryType::Query):
    m.type = DiscoveryType::Query;
    break;
  case uint8_t(DiscoveryType::Goodbye):
    m.type = DiscoveryType::Goodbye;
    m.sourceId = uint32_t(in.read(4));
    break;
  default:
    return std::nullopt;
  }
  if (!in.atEnd() || !valid(m))
    return std::nullopt;
  return m;
}

} // namespace tavo::builtin
