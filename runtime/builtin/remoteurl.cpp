/*
 * Rewrites a url from another host into one plain numeric form, or refuses it. The host text is
 * parsed into a binary address first and compared with this machine's addresses after that, so its
 * spelling cannot affect the result. The output is built from that same binary value, not from the
 * text received. The only state kept between calls is the cached interface list, guarded by its
 * own mutex.
 */
#include "remoteurl.h"
#include "tcpsocket.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>

namespace tavo::builtin {

namespace {

bool ownV4(const uint8_t* a) {
  return a[0] == 127 || a[0] == 0; // loopback, "this network" (0.0.0.0 is this host)
}

} // namespace

// Expects an IPv4-mapped address to be reduced to IPv4 already, as ipAddressOf does: left as IPv6,
// a mapped loopback address would miss both loopback tests.
bool isThisHost(const platform::IpAddress& address, const std::vector<platform::IpAddress>& own) {
  if (!address.v6 && ownV4(address.bytes.data()))
    return true;
  if (address.v6) {
    in6_addr v6;
    std::memcpy(&v6, address.bytes.data(), 16);
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6))
      return true;
  }
  for (const platform::IpAddress& mine : own)
    if (mine == address)
      return true;
  return false;
}

std::optional<platform::IpAddress> ipAddressOf(const sockaddr* a) {
  platform::IpAddress address;
  if (a->sa_family == AF_INET) {
    std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, 4);
    return address;
  }
  if (a->sa_family != AF_INET6)
    return std::nullopt;
  const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::memcpy(address.bytes.data(), v6.s6_addr + 12, 4); // the IPv4 address it is
  } else {
    address.v6 = true;
    std::memcpy(address.bytes.data(), v6.s6_addr, 16);
  }
  return address;
}

std::optional<std::string> checkedRemoteUrl(const std::string& url,
                                            const std::vector<platform::IpAddress>& ownAddresses) {
  std::string host;
  uint16_t port = 0;
  if (!TcpSocket::splitAddress(url, host, port))
    return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
    return std::nullopt;
  const std::optional<platform::IpAddress> resolved = ipAddressOf(found->ai_addr);
  // Read before freeaddrinfo releases the result, because the address from ipAddressOf does not
  // carry the scope.
  const uint32_t scope =
      found->ai_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(found->ai_addr)->sin6_scope_id : 0;
  freeaddrinfo(found);
  if (!resolved || isThisHost(*resolved, ownAddresses))
    return std::nullopt;
  const platform::IpAddress& address = *resolved;

  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
  std::string plain = text;
  if (!address.v6)
    return plain + ":" + std::to_string(port);
  // inet_ntop writes no scope, so the text after the percent sign is taken over as received: a
  // host ending in %eth0 keeps %eth0.
  if (scope != 0) // a link-local address needs its interface
    plain += "%" + host.substr(host.find('%') + 1);
  return "[" + plain + "]:" + std::to_string(port);
}

std::vector<platform::IpAddress> thisHostAddresses() {
  static std::mutex mutex;
  static std::vector<platform::IpAddress> addresses;
  static std::chrono::steady_clock::time_point next{};
  std::lock_guard<std::mutex> lock(mutex);
  const auto now = std::chrono::steady_clock::now();
  // next starts at the clock's epoch, so the first call fills the list.
  if (now >= next) {
    addresses.clear();
    for (const platform::InterfaceAddress& a : platform::interfaceAddresses())
      addresses.push_back(a.address);
    next = now + std::chrono::seconds(1);
  }
  // Returned as a copy made under the lock, so a later refresh cannot change a list the caller is
  // still reading.
  return addresses;
}

} // namespace tavo::builtin
