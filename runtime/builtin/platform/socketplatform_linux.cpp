// Linux: eventfd for wake-ups, MSG_NOSIGNAL, getifaddrs.
#include "socketplatform.h"

#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tavo::builtin::platform {

std::vector<InterfaceAddress> interfaceAddresses() {
  std::vector<InterfaceAddress> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return found;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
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

WakeSignal::WakeSignal()
    : readFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    , writeFd_(readFd_) {}

WakeSignal::~WakeSignal() {
  if (readFd_ >= 0)
    close(readFd_);
}

void WakeSignal::signal() const {
  const uint64_t one = 1;
  if (writeFd_ >= 0)
    (void)!write(writeFd_, &one, sizeof one);
}

void WakeSignal::clear() const {
  uint64_t count;
  if (readFd_ >= 0)
    (void)!read(readFd_, &count, sizeof count);
}

long sendNoSignal(int fd, const void* data, size_t size) {
  return long(send(fd, data, size, MSG_NOSIGNAL));
}

long sendToNoSignal(int fd, const void* data, size_t size, const sockaddr* to, socklen_t toLength) {
  return long(sendto(fd, data, size, MSG_NOSIGNAL, to, toLength));
}

long sendPartsNoSignal(int fd, iovec* parts, size_t count) {
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = count;
  return long(sendmsg(fd, &message, MSG_NOSIGNAL));
}

} // namespace tavo::builtin::platform
