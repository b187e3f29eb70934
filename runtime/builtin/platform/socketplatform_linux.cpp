// Linux: SOCK_CLOEXEC and accept4, TCP_KEEPIDLE, ip_mreqn and
// IP_MULTICAST_ALL, MSG_TRUNC, MSG_NOSIGNAL, eventfd, getifaddrs, SIOCINQ,
// SIOCOUTQ and TCP_INFO.
#include "socketplatform.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ifaddrs.h>
#include <linux/sockios.h>
#include <linux/tcp.h> // the kernel's tcp_info: glibc's lacks the newer fields
#include <net/if.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tavo::builtin::platform {

// Gives one entry per address, so an interface with both IPv4 and IPv6 appears more than once. The
// list is empty when the lookup fails.
std::vector<InterfaceAddress> interfaceAddresses() {
  std::vector<InterfaceAddress> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return found;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // getifaddrs also lists interfaces without an address and link-layer entries, which have no IP
    // address to copy.
    if (!a->ifa_addr || (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6))
      continue;
    InterfaceAddress entry;
    entry.name = a->ifa_name;
    entry.index = if_nametoindex(a->ifa_name);
    entry.up = a->ifa_flags & IFF_UP;
    entry.loopback = a->ifa_flags & IFF_LOOPBACK;
    entry.multicast = a->ifa_flags & IFF_MULTICAST;
    if (a->ifa_addr->sa_family == AF_INET) {
      std::memcpy(entry.address.bytes.data(), &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr,
                  4);
    } else {
      entry.address.v6 = true;
      std::memcpy(entry.address.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr,
                  16);
    }
    found.push_back(entry);
  }
  freeifaddrs(list);
  return found;
}

// One eventfd serves as both ends. It is non-blocking so that clear() returns at once when nothing
// was signalled.
WakeSignal::WakeSignal()
    : readFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    , writeFd_(readFd_) {}

WakeSignal::~WakeSignal() {
  // writeFd_ is the same descriptor, so it must not be closed a second time.
  if (readFd_ >= 0)
    close(readFd_);
}

// Adds 1 to the eventfd's counter. Signals that arrive before a clear() merge, and the descriptor
// stays readable until then.
void WakeSignal::signal() const {
  const uint64_t one = 1;
  if (writeFd_ >= 0)
    (void)!write(writeFd_, &one, sizeof one);
}

// One read takes the whole count and sets it to zero, however many signals came.
void WakeSignal::clear() const {
  uint64_t count;
  if (readFd_ >= 0)
    (void)!read(readFd_, &count, sizeof count);
}

// The flags are set as the socket is created, which leaves no moment in which another thread's
// fork and exec could inherit the descriptor.
int openSocket(int family, int type, bool nonBlocking) {
  return socket(family, type | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
}

// A signal arriving during the wait does not count as a failure. Other errors return -1 with errno
// set. On Linux the new socket does not inherit the listener's non-blocking mode, so it is asked
// for here.
int acceptConnection(int listener, bool nonBlocking) {
  int fd;
  do
    fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
  while (fd < 0 && errno == EINTR);
  return fd;
}

// A silent peer is given up after about idle + interval * probes seconds: 10, 5 and 3 make 25.
void setKeepAlive(int fd, int idleSeconds, int intervalSeconds, int probes) {
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

// IPv4 only: four bytes of each address are used. failedStep is written only when false is
// returned.
bool joinMulticastGroup(int fd, const IpAddress& group, const IpAddress& interfaceAddress,
                        unsigned interfaceIndex, std::string& failedStep) {
  const int zero = 0;
  ip_mreqn membership{};
  std::memcpy(&membership.imr_multiaddr, group.bytes.data(), 4);
  std::memcpy(&membership.imr_address, interfaceAddress.bytes.data(), 4);
  // A non-zero index picks the interface, ahead of imr_address. The same structure then serves
  // both joining and choosing the outgoing interface.
  membership.imr_ifindex = int(interfaceIndex);
  // Off, the socket sees only the groups joined on it, not every group any
  // socket of this host joined.
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
  if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
    failedStep = "join";
    return false;
  }
  if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &membership, sizeof membership) != 0) {
    failedStep = "IP_MULTICAST_IF";
    return false;
  }
  return true;
}

// Never waits. With MSG_TRUNC the result is the datagram's full length, even beyond capacity: 1500
// bytes arriving in a 1024-byte buffer return 1500 with only 1024 stored. The caller must compare
// the result with capacity before reading that far.
long receiveDatagram(int fd, uint8_t* buffer, size_t capacity, IpAddress* from) {
  sockaddr_storage sender{};
  socklen_t length = sizeof sender;
  const long n = long(recvfrom(fd, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&sender), &length));
  *from = IpAddress{};
  // The zeroed sender matches neither family when nothing was received, so *from then stays at its
  // default.
  if (sender.ss_family == AF_INET) {
    std::memcpy(from->bytes.data(), &reinterpret_cast<const sockaddr_in&>(sender).sin_addr, 4);
  } else if (sender.ss_family == AF_INET6) {
    from->v6 = true;
    std::memcpy(from->bytes.data(), &reinterpret_cast<const sockaddr_in6&>(sender).sin6_addr, 16);
  }
  return n;
}

// Writing to a connection the peer has closed gives EPIPE here instead of a SIGPIPE that would end
// the process. Fewer bytes than asked may be taken.
long sendNoSignal(int fd, const void* data, size_t size) {
  return long(send(fd, data, size, MSG_NOSIGNAL));
}

long sendToNoSignal(int fd, const void* data, size_t size, const sockaddr* to, socklen_t toLength) {
  return long(sendto(fd, data, size, MSG_NOSIGNAL, to, toLength));
}

// Without wait, this one call does not block even on a blocking socket. The result can end in the
// middle of a part, so the caller has to advance the parts before sending the rest.
long sendPartsNoSignal(int fd, iovec* parts, size_t count, bool wait) {
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = count;
  return long(sendmsg(fd, &message, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT)));
}

// Counts bytes not yet sent as well as those sent but not acknowledged; -1 when the socket cannot
// tell.
long unacknowledgedBytes(int fd) {
  int bytes = 0;
  return ioctl(fd, SIOCOUTQ, &bytes) == 0 ? long(bytes) : -1;
}

// Keeps an empty queue (0) apart from an unknown one (-1).
int64_t receiveQueuedBytes(int fd) {
  int queued = 0;
  return fd >= 0 && ioctl(fd, SIOCINQ, &queued) == 0 ? queued : -1;
}

ReceiveFacts receiveFacts(int fd) {
  ReceiveFacts facts;
  facts.queuedBytes = receiveQueuedBytes(fd);
  tcp_info info{};
  // Goes in as the room offered and comes back as the number of bytes the kernel filled.
  socklen_t size = sizeof info;
  if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
    return facts;
  // An older kernel fills less: a field beyond what it wrote stays unknown.
  auto has = [size](size_t offset, size_t fieldSize) { return offset + fieldSize <= size_t(size); };
  // The receiving end's own estimate: it sends no data whose ACKs would time it.
  if (has(offsetof(tcp_info, tcpi_rcv_rtt), sizeof info.tcpi_rcv_rtt) && info.tcpi_rcv_rtt > 0)
    facts.roundTripUs = info.tcpi_rcv_rtt;
  if (has(offsetof(tcp_info, tcpi_bytes_received), sizeof info.tcpi_bytes_received))
    facts.bytesReceived = int64_t(info.tcpi_bytes_received);
  if (has(offsetof(tcp_info, tcpi_rcv_ooopack), sizeof info.tcpi_rcv_ooopack))
    facts.outOfOrder = info.tcpi_rcv_ooopack;
  return facts;
}

SendFacts sendFacts(int fd) {
  SendFacts facts;
  tcp_info info{};
  socklen_t size = sizeof info;
  // The time stats came last (Linux 4.10): an older kernel tells none.
  if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
      size_t(size) < offsetof(tcp_info, tcpi_sndbuf_limited) + sizeof info.tcpi_sndbuf_limited)
    return facts;
  // Checking the furthest field read here covers the earlier ones, so the facts are filled all
  // together or not at all.
  facts.known = true;
  // Retransmits and the three times are running totals for the connection, while the delivery rate
  // is the kernel's latest estimate.
  facts.retransmits = info.tcpi_total_retrans;
  facts.deliveryRate = info.tcpi_delivery_rate;
  facts.busyUs = info.tcpi_busy_time;
  facts.rwndLimitedUs = info.tcpi_rwnd_limited;
  facts.sndbufLimitedUs = info.tcpi_sndbuf_limited;
  return facts;
}

} // namespace tavo::builtin::platform
