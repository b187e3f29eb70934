#pragma once

#include <cstddef>
#include <cstdint>

// Buffered text output to a file descriptor through write(2) alone, for use
// inside a signal handler: no allocation, no locks, no stdio.
class SafeWriter {
public:
  explicit SafeWriter(int fd)
      : m_fd(fd) {}
  ~SafeWriter() { flush(); }
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;

  SafeWriter& text(const char* s);
  SafeWriter& text(const char* s, size_t length);
  SafeWriter& hex(uint64_t value, int minDigits = 1); // with "0x"
  SafeWriter& decimal(long long value);

  // Writes out what is buffered; false once any write has failed.
  bool flush();
  bool ok() const { return m_ok; }

private:
  int m_fd;
  bool m_ok = true;
  size_t m_used = 0;
  char m_buffer[1024];
};

// write(2) of the whole buffer, retried on interruption and short writes.
bool writeAll(int fd, const char* data, size_t length);
