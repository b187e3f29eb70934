// What the built-in backend needs of the operating system beyond the socket
// calls every platform shares (socket, bind, connect, poll, setsockopt): a
// wake-up for a thread in poll, sends that never raise SIGPIPE, and the
// host's interface addresses. One file per platform implements it,
// platform/socketplatform_<system>.cpp, which CMake picks by the system's
// name: a new platform is a new file there and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <sys/uio.h>
#include <vector>

namespace tavo::builtin::platform {

// An IPv4 or IPv6 address, bytes in network order (IPv4 in the first 4).
struct IpAddress {
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};
  bool operator==(const IpAddress& o) const { return v6 == o.v6 && bytes == o.bytes; }
};

struct InterfaceAddress {
  std::string name; // "lo", "eth0"
  unsigned index = 0;
  bool up = false;
  bool loopback = false;
  bool multicast = false;
  IpAddress address;
};

// Every address of every interface of this host, in the system's order.
std::vector<InterfaceAddress> interfaceAddresses();

// Wakes a thread blocked in poll() on fd() from any other thread.
class WakeSignal {
public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  bool valid() const { return readFd_ >= 0; }
  int fd() const { return readFd_; } // readable once signalled, until cleared
  void signal() const;
  void clear() const;

private:
  int readFd_ = -1;
  int writeFd_ = -1; // may be readFd_ itself
};

// send, sendto and sendmsg that report a vanished peer as an error instead
// of raising SIGPIPE. -1 with errno set on failure.
long sendNoSignal(int fd, const void* data, size_t size);
long sendToNoSignal(int fd, const void* data, size_t size, const sockaddr* to, socklen_t toLength);
long sendPartsNoSignal(int fd, iovec* parts, size_t count);

} // namespace tavo::builtin::platform
