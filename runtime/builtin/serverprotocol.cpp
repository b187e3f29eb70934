/*
 * Turns discovery frames into bytes and back, and reads the configured list of servers. A frame is
 * a two-byte big-endian length, a type byte and the fields of that type. Encoding and parsing both
 * pass through valid(), so a frame outside the limits is neither produced nor accepted. Nothing is
 * kept between calls: the caller holds the byte stream and advances it by the consumed count.
 */
#include "serverprotocol.h"
#include "bigendian.h"
#include "discoverymessage.h"

#include <algorithm>

namespace tavo::builtin {

namespace {

// Follows the type byte in Hello and Welcome, before the version, so a Hello has a body of 1 + 4 +
// 1 = 6 bytes.
constexpr uint8_t kMagic[4] = {'T', 'V', 'D', 'S'};

// Zero is not a usable instance or source id, so a field left at its default is refused.
bool validSource(const ServerFrame& f) {
  return f.instance != 0 && f.sourceId != 0 && isValidDiscoveryText(f.name, kMaxSourceNameBytes) &&
         isValidSourceUrl(f.url) && isValidDiscoveryText(f.hostId, kMaxHostIdBytes);
}

// Checks just the fields its type carries; a type value outside the enum falls through to false.
bool valid(const ServerFrame& f) {
  switch (f.type) {
  case ServerFrameType::Hello:
  case ServerFrameType::Welcome:
  case ServerFrameType::Subscribe:
    return true;
  case ServerFrameType::Register:
    return validSource(f);
  case ServerFrameType::Added:
    return f.entry != 0 && validSource(f);
  case ServerFrameType::Unregister:
    return f.sourceId != 0;
  case ServerFrameType::Removed:
    return f.entry != 0;
  case ServerFrameType::Refused:
    return f.sourceId != 0 && (f.reason == uint8_t(RefusedReason::TableFull) ||
                               f.reason == uint8_t(RefusedReason::TooManyFromClient));
  }
  return false;
}

} // namespace

bool ServerFrame::operator==(const ServerFrame& o) const {
  return type == o.type && entry == o.entry && instance == o.instance && sourceId == o.sourceId &&
         reason == o.reason && name == o.name && url == o.url && hostId == o.hostId;
}

std::vector<uint8_t> encodeServerFrame(const ServerFrame& f) {
  if (!valid(f))
    return {};
  // The two zeros hold the place of the length, which is known once the fields are written.
  std::vector<uint8_t> out{0, 0, uint8_t(f.type)};
  switch (f.type) {
  case ServerFrameType::Hello:
  case ServerFrameType::Welcome:
    out.insert(out.end(), kMagic, kMagic + 4);
    out.push_back(kDiscoveryVersion);
    break;
  case ServerFrameType::Subscribe:
    break;
  case ServerFrameType::Register:
  case ServerFrameType::Added:
    if (f.type == ServerFrameType::Added)
      putBigEndian(out, f.entry, 4);
    putBigEndian(out, f.instance, 8);
    putBigEndian(out, f.sourceId, 4);
    putText(out, f.name);
    putText(out, f.url);
    putText(out, f.hostId);
    break;
  case ServerFrameType::Unregister:
    putBigEndian(out, f.sourceId, 4);
    break;
  case ServerFrameType::Removed:
    putBigEndian(out, f.entry, 4);
    break;
  case ServerFrameType::Refused:
    putBigEndian(out, f.sourceId, 4);
    out.push_back(f.reason);
    break;
  }
  // The length counts the type byte but not itself: an Unregister is 7 bytes long and announces 5.
  const size_t body = out.size() - kServerFrameHeader;
  if (body > kMaxServerFrameBody)
    return {};
  // High byte first: a body of 300 is written as 1, 44.
  out[0] = uint8_t(body >> 8);
  out[1] = uint8_t(body);
  return out;
}

FrameStatus parseServerFrame(const uint8_t* data, size_t size, ServerFrame* out, size_t* consumed) {
  if (!data || size < kServerFrameHeader)
    return FrameStatus::NeedMore;
  const size_t body = size_t(data[0]) << 8 | data[1];
  // Refused before waiting for the body, so a peer cannot make the caller buffer more than the
  // limit. A length of 0 leaves no room for the type.
  if (body < 1 || body > kMaxServerFrameBody)
    return FrameStatus::Malformed;
  if (size - kServerFrameHeader < body)
    return FrameStatus::NeedMore;
  // Bounded to this frame's body, since the next frame may follow directly in the same buffer.
  BigEndianReader in(data + kServerFrameHeader, body);
  ServerFrame f;
  const uint8_t type = uint8_t(in.read(1));
  switch (type) {
  case uint8_t(ServerFrameType::Hello):
  case uint8_t(ServerFrameType::Welcome):
    for (uint8_t m : kMagic)
      if (in.read(1) != m)
        return FrameStatus::Malformed;
    if (in.read(1) != kDiscoveryVersion)
      return FrameStatus::Malformed;
    break;
  case uint8_t(ServerFrameType::Subscribe):
    break;
  case uint8_t(ServerFrameType::Register):
  case uint8_t(ServerFrameType::Added):
    if (type == uint8_t(ServerFrameType::Added))
      f.entry = uint32_t(in.read(4));
    f.instance = in.read(8);
    f.sourceId = uint32_t(in.read(4));
    f.name = in.text(kMaxSourceNameBytes);
    f.url = in.text(kMaxUrlBytes);
    f.hostId = in.text(kMaxHostIdBytes);
    break;
  case uint8_t(ServerFrameType::Unregister):
    f.sourceId = uint32_t(in.read(4));
    break;
  case uint8_t(ServerFrameType::Removed):
    f.entry = uint32_t(in.read(4));
    break;
  case uint8_t(ServerFrameType::Refused):
    f.sourceId = uint32_t(in.read(4));
    f.reason = uint8_t(in.read(1));
    break;
  default:
    return FrameStatus::Malformed;
  }
  f.type = ServerFrameType(type);
  // Bytes left over make the frame malformed, such as a Subscribe with a body of 2. The type is
  // set just before because valid() chooses its checks by it.
  if (!in.atEnd() || !valid(f))
    return FrameStatus::Malformed;
  // Both outputs may be null and are written for a complete frame alone.
  if (out)
    *out = std::move(f);
  if (consumed)
    *consumed = kServerFrameHeader + body;
  return FrameStatus::Complete;
}

// An item that cannot be read is skipped without spoiling the others, and the order of the list is
// kept.
std::vector<ServerAddress> parseServerList(const char* value) {
  std::vector<ServerAddress> out;
  if (!value)
    return out;
  const std::string text(value);
  size_t start = 0;
  // start passes the size once the last item is taken, which ends the loop; a trailing comma just
  // yields an empty item.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos)
      end = text.size();
    std::string item = text.substr(start, end - start);
    start = end + 1;
    // For an item of blanks alone, npos erases everything here, and npos + 1 wraps to 0 in the
    // next step.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (item.empty() || item.size() > 255)
      continue;
    ServerAddress address;
    std::string portText;
    if (item[0] == '[') {
      const size_t close = item.find(']');
      if (close == std::string::npos)
        continue;
      // For "[::1]:7000" close is 4, so the host is "::1" and the port text "7000".
      address.host = item.substr(1, close - 1);
      if (close + 1 < item.size()) {
        if (item[close + 1] != ':')
          continue;
        portText = item.substr(close + 2);
      }
    } else {
      const size_t colon = item.find(':');
      // A second colon means the colons belong to an address, so no port is split off.
      if (colon != std::string::npos && item.find(':', colon + 1) != std::string::npos) {
        address.host = item; // bare IPv6 address, default port
      } else {
        address.host = item.substr(0, colon);
        if (colon != std::string::npos)
          portText = item.substr(colon + 1);
      }
    }
    if (address.host.empty())
      continue;
    // The test for a last colon catches "host:", which is skipped rather than given the default
    // port.
    if (!portText.empty() || item.back() == ':') {
      if (portText.empty() || portText.size() > 5 ||
          !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      // At most five digits get here, so stoul cannot overflow; 99999 is left to the range check.
      const unsigned long port = std::stoul(portText);
      if (port < 1 || port > 65535)
        continue;
      address.port = uint16_t(port);
    }
    // Compared after the default port is filled in, so "a" and "a:5959" count as one server.
    if (std::find(out.begin(), out.end(), address) == out.end())
      out.push_back(address);
  }
  return out;
}

} // namespace tavo::builtin
