// Big-endian (network order) fields of the discovery datagrams and of the
// discovery server's frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavo::builtin {

inline void putBigEndian(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
    out.push_back(uint8_t(v >> shift));
}

// A text as its 16-bit length followed by its bytes.
inline void putText(std::vector<uint8_t>& out, const std::string& text) {
  putBigEndian(out, text.size(), 2);
  out.insert(out.end(), text.begin(), text.end());
}

// Reads big-endian fields and fails once, for good, on the first overrun.
class BigEndianReader {
public:
  BigEndianReader(const uint8_t* data, size_t size)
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

  // A text written by putText, refused when longer than limit.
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

} // namespace tavo::builtin
