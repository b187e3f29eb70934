// What the built-in backend needs of the operating system beyond the socket
// calls every platform shares (bind, connect, poll, plain setsockopt):
// sockets that are not inherited by child processes, keep-alive timing,
// multicast membership on one interface, sends that never raise SIGPIPE, a
// wake-up for a thread in poll, the host's interface addresses, and what the
// system knows of a receiving TCP connection. One file per platform implements it,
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

// A socket closed on exec, blocking or not; -1 with errno set on failure.
int openSocket(int family, int type, bool nonBlocking);
// The next connection on a listener, closed on exec (and blocking unless
// asked); -1 with errno set on failure.
int acceptConnection(int listener, bool nonBlocking);
// TCP keep-alive: the first probe after idleSeconds without traffic, then
// every intervalSeconds, the connection dropped after `probes` unanswered.
void setKeepAlive(int fd, int idleSeconds, int intervalSeconds, int probes);

// Joins the IPv4 `group` on the interface with `interfaceAddress` (and
// `interfaceIndex` when not 0), sends to it out of that interface, and
// receives only groups joined on this socket. False with `failedStep`
// naming what failed.
bool joinMulticastGroup(int fd, const IpAddress& group, const IpAddress& interfaceAddress,
                        unsigned interfaceIndex, std::string& failedStep);
// One datagram without waiting: its full length even when longer than
// `capacity` (then only capacity bytes are kept), -1 when none is waiting.
// *from: the address it came from.
long receiveDatagram(int fd, uint8_t* buffer, size_t capacity, IpAddress* from);

// send, sendto and sendmsg that report a vanished peer as an error instead
// of raising SIGPIPE. -1 with errno set on failure. sendPartsNoSignal without
// `wait` takes only what fits now (EAGAIN when nothing does).
long sendNoSignal(int fd, const void* data, size_t size);
long sendToNoSignal(int fd, const void* data, size_t size, const sockaddr* to, socklen_t toLength);
long sendPartsNoSignal(int fd, iovec* parts, size_t count, bool wait);
// Bytes written to a TCP socket that its peer has not acknowledged yet; -1
// when the system does not say.
long unacknowledgedBytes(int fd);

// Bytes that arrived at a socket and were not read yet; -1 when unknown.
int64_t receiveQueuedBytes(int fd);
// A connected TCP socket as its receiving end sees it; -1 where the system
// does not tell.
struct ReceiveFacts {
  int64_t queuedBytes = -1;   // arrived but not yet read by us
  int64_t bytesReceived = -1; // the connection's payload bytes received so far
  int64_t outOfOrder = -1;    // segments that arrived out of order: the path lost (or reordered) one before
  int64_t roundTripUs = -1;   // the system's estimate of the round trip
};
ReceiveFacts receiveFacts(int fd);
// A connected TCP socket as its sending end sees it (all zero, known false,
// where the system does not tell).
struct SendFacts {
  bool known = false;
  uint32_t retransmits = 0;     // segments retransmitted
  uint64_t deliveryRate = 0;    // bytes per second, TCP's estimate
  uint64_t busyUs = 0;          // time sending, limited by the path or flat out
  uint64_t rwndLimitedUs = 0;   // time held back by the peer's receive window
  uint64_t sndbufLimitedUs = 0; // time held back by our own send buffer
};
SendFacts sendFacts(int fd);

} // namespace tavo::builtin::platform
