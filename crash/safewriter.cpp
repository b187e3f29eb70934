/*
 * Text gathers in a fixed buffer and reaches the descriptor when the buffer is full, on flush() or
 * at destruction. Numbers are formatted on the stack and take the same text() path. A failed write
 * is remembered, so callers may chain calls and test the result once at the end.
 */
#include "safewriter.h"

#include "crashtext.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

SafeWriter& SafeWriter::text(const char* s) {
  return text(s, strlen(s));
}

SafeWriter& SafeWriter::text(const char* s, size_t length) {
  while (length > 0) {
    if (m_used == sizeof m_buffer)
      flush();
    size_t chunk = sizeof m_buffer - m_used;
    if (chunk > length)
      chunk = length;
    memcpy(m_buffer + m_used, s, chunk);
    m_used += chunk;
    s += chunk;
    length -= chunk;
  }
  return *this;
}

SafeWriter& SafeWriter::hex(uint64_t value, int minDigits) {
  char digits[24];
  const size_t n = formatHex(value, minDigits, digits);
  text("0x", 2);
  return text(digits, n);
}

SafeWriter& SafeWriter::decimal(long long value) {
  char digits[24];
  const size_t n = formatDecimal(value, digits);
  return text(digits, n);
}

bool SafeWriter::flush() {
  if (m_used > 0) {
    if (m_fd < 0 || !writeAll(m_fd, m_buffer, m_used))
      m_ok = false;
    // Emptied even after a failure: text() would otherwise find no room and loop forever.
    m_used = 0;
  }
  return m_ok;
}
