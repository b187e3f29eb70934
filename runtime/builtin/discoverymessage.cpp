#include "discoverymessage.h"

namespace tavo::builtin {

namespace {

constexpr uint8_t kMagic[4] = {'T', 'V', 'D', 'S'};
constexpr size_t kHeaderBytes = 16;

void putU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(v >> shift));
}

void putU64(std::vector<uint8_t>& out, uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8)
    out.push_back(uint8_t(v >> shift));
}

void putText(std::vector<uint8_t>& out, const std::string& text) {
  putU16(out, uint16_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Reads big-endian fields and fails once, for good, on the first overrun.
class Reader {
public:
  Reader(const uint8_t* data, size_t size)
      : data_(data)
      , size_(size) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return ok_ && pos_ == size_; }

  uint64_t read(size_t bytes) {
    if (!ok_ || size_ - pos_ < bytes) {
      ok_ = false;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i)
      v = (v << 8) | data_[pos_++];
    return v;
  }

  std::string text(size_t limit) {
    const size_t length = size_t(read(2));
    if (!ok_ || length > limit || size_ - pos_ < length) {
      ok_ = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return s;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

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

std::vector<uint8_t> encodeDiscoveryMessage(const DiscoveryMessage& m) {
  if (!valid(m))
    return {};
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  out.reserve(kMaxDiscoveryDatagram);
  out.push_back(kDiscoveryVersion);
  out.push_back(uint8_t(m.type));
  putU16(out, 0);
  putU64(out, m.instance);
  switch (m.type) {
  case DiscoveryType::Announce:
    putU32(out, m.sourceId);
    putU16(out, m.ttlSeconds);
    putText(out, m.name);
    putText(out, m.url);
    putText(out, m.hostId);
    break;
  case DiscoveryType::Goodbye:
    putU32(out, m.sourceId);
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
  Reader in(data + 4, size - 4);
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
