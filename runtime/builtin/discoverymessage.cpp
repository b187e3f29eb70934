#include "discoverymessage.h"
#include "bigendian.h"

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

namespace {

// The code point of the UTF-8 sequence at text[i], advancing i past it; -1
// when the bytes there are not well-formed UTF-8 (stray or missing
// continuation bytes, overlong forms, surrogates, beyond U+10FFFF).
long nextCodePoint(const std::string& text, size_t& i) {
  const auto byte = [&](size_t at) { return at < text.size() ? (unsigned char)text[at] : 0u; };
  const unsigned lead = byte(i);
  int length;
  long point;
  if (lead < 0x80) {
    ++i;
    return long(lead);
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    point = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    point = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    point = lead & 0x07;
  } else {
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned next = byte(i + size_t(k));
    if ((next & 0xc0) != 0x80)
      return -1;
    point = (point << 6) | long(next & 0x3f);
  }
  const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
    return -1;
  i += size_t(length);
  return point;
}

// Characters that would make a listed name read as another, or hide part of
// it: control characters (C0, DEL, C1), direction marks, embeddings,
// overrides and isolates, zero-width characters, and line and paragraph
// separators.
bool spoofs(long point) {
  if (point < 0x20 || (point >= 0x7f && point <= 0x9f))
    return true;
  switch (point) {
  case 0x061c: // arabic letter mark
  case 0x200e: // left-to-right mark
  case 0x200f: // right-to-left mark
  case 0x200b: // zero width space
  case 0x200c: // zero width non-joiner
  case 0x200d: // zero width joiner
  case 0x2060: // word joiner
  case 0xfeff: // zero width no-break space (byte order mark)
  case 0x2028: // line separator
  case 0x2029: // paragraph separator
    return true;
  default:
    return (point >= 0x202a && point <= 0x202e) || (point >= 0x2066 && point <= 0x2069);
  }
}

} // namespace

bool isValidDiscoveryText(const std::string& text, size_t limit) {
  if (text.empty() || text.size() > limit)
    return false;
  for (size_t i = 0; i < text.size();) {
    const long point = nextCodePoint(text, i);
    if (point < 0 || spoofs(point))
      return false;
  }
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
