/*
 * Wraps a stream socket in an object that closes it when it dies. listenAny(), connectTo() and
 * accept() make the sockets; readFull() and writeAll() then loop over partial transfers until the
 * whole size is done or the call fails. The two timeouts work differently: reads run against one
 * fixed deadline, while writes run against the time since the peer last made progress, which
 * waitWritable() tracks together with writeAll(). Both settings move with the descriptor.
 */
#include "tcpsocket.h"
#include "remoteurl.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tavo::builtin {

TcpSocket::~TcpSocket() {
  close();
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or it would leak. The source is then set to -1,
    // as its destructor would otherwise close the one just taken over.
    close();
    fd_ = other.fd_;
    readDeadline_ = other.readDeadline_;
    sendTimeoutMs_ = other.sendTimeoutMs_;
    other.fd_ = -1;
  }
  return *this;
}

void TcpSocket::close() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

// Leaves fd_ as it is: while the descriptor stays open the system cannot give its number to
// another file, so a thread still inside a read or write does not end up on a stranger's.
void TcpSocket::shutdown() const {
  if (fd_ >= 0)
    ::shutdown(fd_, SHUT_RDWR);
}

TcpSocket TcpSocket::listenAny(uint16_t& port) {
  TcpSocket s(platform::openSocket(AF_INET, SOCK_STREAM, false));
  if (!s.valid())
    return s;
  int on = 1;
  setsockopt(s.fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  // Port 0 lets the system choose; getsockname() reads the choice back. On failure `port` keeps
  // its old value and s closes its descriptor on return.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(s.fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s.fd_, 64) != 0 ||
      ::getsockname(s.fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return TcpSocket();
  port = ntohs(addr.sin_port);
  return s;
}

bool TcpSocket::splitAddress(const std::string& address, std::string& host, uint16_t& port) {
  // The last colon separates the port, so "[::1]:80" gives host "::1" and port 80. `host` may
  // already be changed when the port then turns out to be bad.
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= address.size())
    return false;
  host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  unsigned value = 0;
  for (size_t i = colon + 1; i < address.size(); ++i) {
    const char c = address[i];
    // Testing the value before each further digit keeps it at 65535 * 10 + 9 at most, so a long
    // run of digits cannot wrap round to a valid port.
    if (c < '0' || c > '9' || value > 65535)
      return false;
    value = value * 10 + unsigned(c - '0');
  }
  if (value == 0 || value > 65535 || host.empty())
    return false;
  port = uint16_t(value);
  return true;
}

TcpSocket TcpSocket::connectTo(const std::string& host, uint16_t port, int timeoutMs,
                               const std::atomic<bool>* stop) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = AF_UNSPEC;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
    return TcpSocket();
  // One deadline for all the addresses found, not one for each.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  TcpSocket result;
  for (addrinfo* ai = found; ai && !result.valid(); ai = ai->ai_next) {
    TcpSocket s(platform::openSocket(ai->ai_family, ai->ai_socktype, true));
    if (!s.valid())
      continue;
    int rc = ::connect(s.fd_, ai->ai_addr, ai->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      // Short slices, so that a receiver being destroyed need not wait.
      pollfd p{s.fd_, POLLOUT, 0};
      do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (stop && stop->load())) {
          rc = -1;
          break;
        }
        // With 250 ms left this waits 100, 100 and about 50 ms, looking at the deadline and at
        // *stop before each slice.
        rc = ::poll(&p, 1, int(std::min<long long>(left.count(), 100)));
      } while (rc == 0 || (rc < 0 && errno == EINTR));
      // Poll also reports a refused connection as ready, so only SO_ERROR tells whether the
      // connection was made.
      int error = 0;
      socklen_t len = sizeof error;
      if (rc == 1 && ::getsockopt(s.fd_, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
        rc = 0;
      else
        rc = -1;
    }
    // A failed address closes its descriptor as s goes out of scope. The one that is kept returns
    // to blocking mode, because readFull() treats EAGAIN as a failure.
    if (rc != 0)
      continue;
    ::fcntl(s.fd_, F_SETFL, ::fcntl(s.fd_, F_GETFL) & ~O_NONBLOCK);
    result = std::move(s);
  }
  ::freeaddrinfo(found);
  if (result.valid()) {
    // Turns off Nagle's algorithm, which would hold small writes back until earlier data is
    // acknowledged.
    int on = 1;
    setsockopt(result.fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return result;
}

TcpSocket TcpSocket::accept() const {
  const int fd = platform::acceptConnection(fd_, false);
  TcpSocket s(fd);
  if (s.valid()) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return s;
}

// The deadline is a point in time shared by all later reads, and a successful read does not extend
// it; call this again to allow more time.
void TcpSocket::setReceiveTimeout(int timeoutMs) {
  readDeadline_ = timeoutMs > 0 ? std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)
                                : std::chrono::steady_clock::time_point{};
}

void TcpSocket::enableKeepAlive() const {
  platform::setKeepAlive(fd_, 5, 1, 5);
}

std::optional<platform::IpAddress> TcpSocket::peerAddress() const {
  // Large enough for an IPv4 or an IPv6 address, whichever the socket has.
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
    return std::nullopt;
  return ipAddressOf(reinterpret_cast<const sockaddr*>(&peer));
}

// After a failure some bytes may already have been taken from the stream, so the caller cannot
// simply retry. Size 0 succeeds without touching the socket.
bool TcpSocket::readFull(void* data, size_t size) const {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    if (readDeadline_ != std::chrono::steady_clock::time_point{}) {
      // Rounded down to whole milliseconds, so less than one left counts as expired. The wait is
      // worked out anew for each piece, which is why a slow trickle cannot stretch it.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          readDeadline_ - std::chrono::steady_clock::now());
      pollfd pending{fd_, POLLIN, 0};
      const int rc = left.count() > 0 ? ::poll(&pending, 1, int(left.count())) : 0;
      if (rc == 0)
        return false;
      if (rc < 0 && errno != EINTR)
        return false;
      if (rc < 0)
        continue;
    }
    const ssize_t n = ::recv(fd_, p, size, 0);
    if (n > 0) {
      p += n;
      size -= size_t(n);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool TcpSocket::skip(size_t size) const {
  uint8_t scratch[4096];
  while (size > 0) {
    // 10000 bytes go as 4096, 4096 and 1808.
    const size_t chunk = size < sizeof scratch ? size : sizeof scratch;
    if (!readFull(scratch, chunk))
      return false;
    size -= chunk;
  }
  return true;
}

bool TcpSocket::waitWritable(std::chrono::steady_clock::time_point& progressAt, long& unacknowledged) const {
  // Short slices: the peer's kernel acknowledging bytes is progress too,
  // even before our buffer has room for more.
  for (;;) {
    pollfd p{fd_, POLLOUT, 0};
    const int rc = ::poll(&p, 1, 200);
    if (rc > 0)
      return true; // room, or an error the send reports
    if (rc < 0 && errno != EINTR)
      return false;
    const auto now = std::chrono::steady_clock::now();
    // A shrinking count means that the peer took bytes and restarts the clock; a negative one is
    // never progress. The clock is checked only after a slice: with a timeout of 500 ms and a
    // silent peer, the wait fails after the third, at about 600 ms.
    const long left = platform::unacknowledgedBytes(fd_);
    if (left >= 0 && left < unacknowledged)
      progressAt = now;
    unacknowledged = left;
    if (now - progressAt >= std::chrono::milliseconds(sendTimeoutMs_))
      return false;
  }
}

bool TcpSocket::writeAll(const void* head, size_t headSize, const void* body, size_t bodySize) const {
  iovec parts[2] = {{const_cast<void*>(head), headSize}, {const_cast<void*>(body), bodySize}};
  iovec* next = parts;
  int count = 2;
  auto progressAt = std::chrono::steady_clock::now();
  long unacknowledged = platform::unacknowledgedBytes(fd_);
  while (count > 0) {
    // An empty part is dropped here because the loop below stops once n is used up. Two empty
    // parts succeed without a send.
    if (next->iov_len == 0) {
      ++next;
      --count;
      continue;
    }
    if (sendTimeoutMs_ > 0 && !waitWritable(progressAt, unacknowledged))
      return false;
    long n = platform::sendPartsNoSignal(fd_, next, size_t(count), sendTimeoutMs_ <= 0);
    if (n < 0) {
      // With a timeout, a full buffer leads back to waitWritable() with progressAt unchanged, so
      // repeated refusals still run into the timeout. Without one, EAGAIN is an error.
      if (errno == EINTR || (sendTimeoutMs_ > 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
        continue;
      return false;
    }
    if (n > 0)
      progressAt = std::chrono::steady_clock::now();
    // Moves past what was sent, which may end inside either part: with a head of 10 and a body of
    // 100, n = 30 finishes the head and leaves 80 bytes of the body.
    while (n > 0 && count > 0) {
      const size_t used = size_t(n) < next->iov_len ? size_t(n) : next->iov_len;
      next->iov_base = static_cast<uint8_t*>(next->iov_base) + used;
      next->iov_len -= used;
      n -= long(used);
      if (next->iov_len == 0) {
        ++next;
        --count;
      }
    }
  }
  return true;
}

} // namespace tavo::builtin
