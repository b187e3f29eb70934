/*
 * Turns the multicast setting into a list of interfaces and opens one UDP socket on the discovery
 * group for each interface asked for. Parsing gives names, selection matches them against the
 * machine's addresses, and open produces a link that owns its socket until destroyed. The socket
 * is set up in a fixed order: address reuse, bind, join, then the sending options. A failure up to
 * the join closes the socket and reports the step with the system's error text.
 */
#include "multicastlink.h"
#include "discoverymessage.h"
#include "socketplatform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace tavo::builtin {

MulticastSetting parseMulticastSetting(const char* value) {
  MulticastSetting setting;
  if (!value)
    return setting;
  const std::string text(value);
  // Only the exact text "1" selects every interface; in "1,eth0" the "1" is read as an interface
  // name.
  if (text == "1") {
    setting.all = true;
    return setting;
  }
  size_t start = 0;
  // Empty pieces, "0" and repeats are passed over, so " eth0,,0,eth0" yields just "eth0". The last
  // piece sets start beyond the text's size, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos)
      end = text.size();
    std::string name = text.substr(start, end - start);
    // For a piece of blanks only, npos makes this erase everything, and in the next line npos + 1
    // wraps to 0, which is harmless on the empty string.
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (!name.empty() && name != "0" && name.size() < IF_NAMESIZE &&
        std::find(setting.names.begin(), setting.names.end(), name) == setting.names.end())
      setting.names.push_back(name);
    start = end + 1;
  }
  return setting;
}

std::vector<MulticastInterface> selectMulticastInterfaces(const MulticastSetting& setting,
                                                          std::vector<std::string>* missing) {
  std::vector<MulticastInterface> chosen;
  // A setting that selects nothing does not even query the system's interfaces.
  if (setting.all || !setting.names.empty()) {
    for (const platform::InterfaceAddress& a : platform::interfaceAddresses()) {
      if (a.address.v6 || !a.up || !a.multicast || a.loopback)
        continue;
      if (!setting.all &&
          std::find(setting.names.begin(), setting.names.end(), a.name) == setting.names.end())
        continue;
      if (std::any_of(chosen.begin(), chosen.end(),
                      [&](const MulticastInterface& i) { return i.name == a.name; }))
        continue; // first address of each interface
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, a.address.bytes.data(), text, sizeof text);
      // The final false marks a LAN road, which makes configure switch off multicast loopback on
      // its socket.
      chosen.push_back(MulticastInterface{a.name, text, a.index, false});
    }
  }
  // A name also counts as missing when its interface exists but is down, is loopback, lacks
  // multicast or has no IPv4 address. With "1" there are no names, so nothing is reported.
  if (missing)
    for (const std::string& name : setting.names)
      if (std::none_of(chosen.begin(), chosen.end(),
                       [&](const MulticastInterface& i) { return i.name == name; }))
        missing->push_back(name);
  return chosen;
}

namespace {

sockaddr_in groupAddress() {
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(kDiscoveryPort);
  inet_pton(AF_INET, kDiscoveryGroup, &group.sin_addr);
  return group;
}

bool fail(std::string* error, const std::string& what, int fd) {
  // The error text is taken before close, which may overwrite errno.
  if (error)
    *error = what + ": " + std::strerror(errno);
  if (fd >= 0)
    close(fd);
  return false;
}

// Bound to the group address (not INADDR_ANY) and receiving only the groups
// joined on it, the socket sees only our group, and only as joined on its
// own interface.
bool configure(int fd, const MulticastInterface& interface, std::string* error) {
  const int one = 1;
  const unsigned char ttl = 1;
  const unsigned char loop = interface.loopback ? 1 : 0;
  sockaddr_in group = groupAddress();
  platform::IpAddress groupAddress, interfaceAddress;
  std::memcpy(groupAddress.bytes.data(), &group.sin_addr, 4);
  inet_pton(AF_INET, interface.address.c_str(), interfaceAddress.bytes.data());
  // Must come before bind: it lets several processes on this host share the group's address and
  // port.
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
    return fail(error, "SO_REUSEADDR", -1);
  // The calls to fail here pass -1 because open closes the descriptor when configure returns
  // false; closing it here too would close it twice.
  if (bind(fd, reinterpret_cast<sockaddr*>(&group), sizeof group) != 0)
    return fail(error, "bind " + std::string(kDiscoveryGroup), -1);
  std::string step;
  if (!platform::joinMulticastGroup(fd, groupAddress, interfaceAddress, interface.index, step))
    return fail(error, step + " on " + interface.name, -1);
  // With TTL 1 routers do not forward the datagrams beyond the local network.
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  // Loopback must hear itself (other processes here); a LAN road must not,
  // or this host's finders would list its own sources twice.
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  return true;
}

} // namespace

MulticastLink::MulticastLink(int fd, MulticastInterface interface)
    : fd_(fd)
    , interface_(std::move(interface)) {}

MulticastLink::~MulticastLink() {
  close(fd_);
}

std::unique_ptr<MulticastLink> MulticastLink::openLoopback(std::string* error) {
  MulticastInterface lo{"lo", "127.0.0.1", 0, true};
  // Membership by address rather than index: the loopback device's name
  // varies between systems, 127.0.0.1 does not.
  return open(lo, error);
}

std::unique_ptr<MulticastLink> MulticastLink::open(const MulticastInterface& interface, std::string* error) {
  const int fd = platform::openSocket(AF_INET, SOCK_DGRAM, true);
  if (fd < 0) {
    fail(error, "socket", -1);
    return nullptr;
  }
  if (!configure(fd, interface, error)) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<MulticastLink>(new MulticastLink(fd, interface));
}

void MulticastLink::send(const std::vector<uint8_t>& datagram) const {
  // encodeDiscoveryMessage returns an empty vector for a message outside its limits; nothing is
  // sent then.
  if (datagram.empty())
    return;
  const sockaddr_in group = groupAddress();
  // Best effort: a lost datagram is repaired by the next periodic announce.
  (void)platform::sendToNoSignal(fd_, datagram.data(), datagram.size(),
                                 reinterpret_cast<const sockaddr*>(&group), sizeof group);
}

long MulticastLink::receive(uint8_t* buffer, size_t capacity, std::string* from) const {
  // The full length, so an oversized datagram fails parsing.
  platform::IpAddress sender;
  const long n = platform::receiveDatagram(fd_, buffer, capacity, &sender);
  // The buffer has IPv6 size, which holds either kind of address. The text is stored in from
  // whatever n is, so from must not be null.
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(sender.v6 ? AF_INET6 : AF_INET, sender.bytes.data(), text, sizeof text);
  *from = text;
  return n;
}

} // namespace tavo::builtin
