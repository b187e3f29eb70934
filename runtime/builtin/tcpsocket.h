// A TCP socket owned by one object: the little the sender and the receiver
// need (listen, connect, full reads and gathered writes), POSIX underneath.
#pragma once

#include "socketplatform.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tavo::builtin {

class TcpSocket {
public:
  TcpSocket() = default;
  explicit TcpSocket(int fd)
      : fd_(fd) {}
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept
      : fd_(other.fd_)
      , readDeadline_(other.readDeadline_)
      , sendTimeoutMs_(other.sendTimeoutMs_) {
    other.fd_ = -1;
  }
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // A listener on every IPv4 interface on an ephemeral port.
  static TcpSocket listenAny(uint16_t& port);
  // Connects to host:port within timeoutMs, giving up early once *stop is
  // set; invalid socket on failure.
  static TcpSocket connectTo(const std::string& host, uint16_t port, int timeoutMs,
                             const std::atomic<bool>* stop = nullptr);
  // Splits "host:port" or "[v6]:port"; false when it is not one.
  static bool splitAddress(const std::string& address, std::string& host, uint16_t& port);

  TcpSocket accept() const;
  // Reads exactly size bytes; false on end of stream, error or shutdown.
  bool readFull(void* data, size_t size) const;
  // Discards size bytes.
  bool skip(size_t size) const;
  // Writes both parts (either may be empty); false on error or shutdown.
  bool writeAll(const void* head, size_t headSize, const void* body, size_t bodySize) const;
  // Wakes every thread blocked on this socket; the fd stays open until close.
  void shutdown() const;
  void close();
  // Reads fail once timeoutMs from now have passed, however the bytes
  // trickle in (0: wait for ever).
  void setReceiveTimeout(int timeoutMs);
  // Writes fail once timeoutMs pass without the peer taking a byte of what
  // waits for it (0: wait for ever).
  void setSendTimeout(int timeoutMs) { sendTimeoutMs_ = timeoutMs; }
  // Keep-alive probes so that a peer that vanished without a word is noticed.
  void enableKeepAlive() const;
  // The address of the peer; nothing when the connection is gone.
  std::optional<platform::IpAddress> peerAddress() const;

private:
  // With a send timeout: waits until the socket takes bytes again; false
  // once its peer has acknowledged none for the timeout since progressAt.
  bool waitWritable(std::chrono::steady_clock::time_point& progressAt, long& unacknowledged) const;

  int fd_ = -1;
  std::chrono::steady_clock::time_point readDeadline_{}; // zero: none
  int sendTimeoutMs_ = 0;
};

} // namespace tavo::builtin
