/*
 * Turns raw rtnetlink dumps into adapter records; it parses bytes it is handed and opens no socket
 * itself. parseRtnetlink walks three dumps in turn: link messages create the adapters, address and
 * route messages fill hash tables keyed by interface index, and a last loop joins those tables to
 * the adapters. The walkers for messages and attributes check each length against what is left
 * before passing a payload on, so the handlers see complete items. Structures are copied out with
 * memcpy because the byte buffers promise no alignment.
 */
#include "linuxsources.h"
#include "sysinfotexts.h"

#include <QHash>

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <cstring>
#include <functional>

namespace linuxsources {

namespace {

// Calls `each` with every message of `type` in a dump, with its payload.
void forEachMessage(const QByteArray& dump, int type, const std::function<void(const char*, int)>& each) {
  int offset = 0;
  while (offset + static_cast<int>(sizeof(nlmsghdr)) <= dump.size()) {
    nlmsghdr header;
    std::memcpy(&header, dump.constData() + offset, sizeof header);
    // A length shorter than the header, such as 0, would keep the offset from advancing past it,
    // and a longer one than the rest would read beyond the dump. Either ends the walk; messages
    // already delivered stay delivered.
    if (header.nlmsg_len < sizeof(nlmsghdr) || offset + static_cast<int>(header.nlmsg_len) > dump.size())
      return;
    if (header.nlmsg_type == type)
      each(dump.constData() + offset + NLMSG_HDRLEN, static_cast<int>(header.nlmsg_len) - NLMSG_HDRLEN);
    // Messages start on 4-byte boundaries: after one of 45 bytes the next begins 48 bytes on.
    // Missing padding at the very end just makes the loop condition fail.
    offset += NLMSG_ALIGN(header.nlmsg_len);
  }
}

// Calls `each` with every attribute in [data, data + size).
void forEachAttribute(const char* data, int size, const std::function<void(int, const char*, int)>& each) {
  int offset = 0;
  while (offset + static_cast<int>(sizeof(rtattr)) <= size) {
    rtattr attribute;
    std::memcpy(&attribute, data + offset, sizeof attribute);
    if (attribute.rta_len < sizeof(rtattr) || offset + attribute.rta_len > size)
      return;
    // The mask strips the nested and byte-order flag bits, so a type compares equal to its
    // constant whether or not the sender flagged it.
    each(attribute.rta_type & NLA_TYPE_MASK, data + offset + RTA_LENGTH(0),
         static_cast<int>(attribute.rta_len - RTA_LENGTH(0)));
    offset += RTA_ALIGN(attribute.rta_len);
  }
}

// Stops at the terminator the kernel includes in its strings, or at `size` if there is none, so
// the payload is not overrun.
QString text(const char* data, int size) {
  return QString::fromUtf8(data, static_cast<int>(strnlen(data, static_cast<size_t>(size))));
}

// Reads a value in host byte order; a payload shorter than four bytes gives 0.
uint32_t u32(const char* data, int size) {
  uint32_t value = 0;
  if (size >= 4)
    std::memcpy(&value, data, 4);
  return value;
}

// inet_ntop takes no input length and reads 4 or 16 bytes by family, so the payload must match
// exactly. A mismatch gives an empty text, which the callers treat as no address.
QString address(int family, const char* data, int size) {
  if ((family != AF_INET || size != 4) && (family != AF_INET6 || size != 16))
    return QString();
  char text[INET6_ADDRSTRLEN] = {};
  return inet_ntop(family, data, text, sizeof text) ? QString::fromLatin1(text) : QString();
}

bool isLinkLocal(int family, const char* data, int size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (family == AF_INET && size == 4)
    return bytes[0] == 169 && bytes[1] == 254;
  if (family == AF_INET6 && size == 16)
    return bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
  return false;
}

// What the address messages of one interface add up to. The defaults also stand for an interface
// without any address.
struct AddressFacts {
  QString ipv4;
  int prefixLength = 0;
  bool ipv4Dynamic = false;
  bool autoconfigured = false;
};

// The first gateway found per family for one interface.
struct Gateways {
  QString ipv4, ipv6;
};

} // namespace

// A prefix of 24 shifts to 0x000000ff, inverts to 0xffffff00 and gives 255.255.255.0. The two ends
// are handled apart because shifting a 32-bit value by a negative count or by 32 and more is
// undefined.
QString ipv4Mask(int prefixLength) {
  if (prefixLength <= 0)
    return QStringLiteral("0.0.0.0");
  const uint32_t mask = prefixLength >= 32 ? 0xffffffffu : ~(0xffffffffu >> prefixLength);
  return QStringLiteral("%1.%2.%3.%4")
      .arg(mask >> 24)
      .arg(mask >> 16 & 0xff)
      .arg(mask >> 8 & 0xff)
      .arg(mask & 0xff);
}

QList<KernelAdapter> parseRtnetlink(const QByteArray& links, const QByteArray& addresses,
                                    const QByteArray& routes) {
  QList<KernelAdapter> adapters;
  forEachMessage(links, RTM_NEWLINK, [&](const char* payload, int size) {
    if (size < static_cast<int>(sizeof(ifinfomsg)))
      return;
    ifinfomsg link;
    std::memcpy(&link, payload, sizeof link);
    // Addresses and routes of the loopback are still collected below, but no adapter has its
    // index, so they are not shown.
    if (link.ifi_flags & IFF_LOOPBACK)
      return;
    KernelAdapter adapter;
    adapter.index = link.ifi_index;
    forEachAttribute(payload + NLMSG_ALIGN(sizeof link), size - static_cast<int>(NLMSG_ALIGN(sizeof link)),
                     [&](int type, const char* data, int length) {
                       if (type == IFLA_IFNAME)
                         adapter.info.name = text(data, length);
                       else if (type == IFLA_LINKINFO)
                         forEachAttribute(data, length, [&](int infoType, const char* info, int infoLength) {
                           if (infoType == IFLA_INFO_KIND)
                             adapter.kind = text(info, infoLength);
                         });
                     });
    // Without a name the adapter cannot be queried further, since ethtool requests go by name.
    if (!adapter.info.name.isEmpty())
      adapters.append(adapter);
  });

  QHash<int, AddressFacts> facts;
  forEachMessage(addresses, RTM_NEWADDR, [&](const char* payload, int size) {
    if (size < static_cast<int>(sizeof(ifaddrmsg)))
      return;
    ifaddrmsg message;
    std::memcpy(&message, payload, sizeof message);
    // The header has room for eight flag bits only; an IFA_FLAGS attribute carries all 32 and
    // replaces them.
    uint32_t flags = message.ifa_flags;
    QString local, peer;
    bool linkLocal = false;
    forEachAttribute(payload + NLMSG_ALIGN(sizeof message),
                     size - static_cast<int>(NLMSG_ALIGN(sizeof message)),
                     [&](int type, const char* data, int length) {
                       if (type == IFA_LOCAL)
                         local = address(message.ifa_family, data, length);
                       else if (type == IFA_ADDRESS) {
                         peer = address(message.ifa_family, data, length);
                         linkLocal = linkLocal || isLinkLocal(message.ifa_family, data, length);
                       } else if (type == IFA_FLAGS)
                         flags = u32(data, length);
                     });
    // On a point-to-point link IFA_ADDRESS is the other end and IFA_LOCAL the machine's own
    // address, so the local one wins. The choice waits for the whole walk, which makes attribute
    // order irrelevant.
    const QString shown = local.isEmpty() ? peer : local;
    if (shown.isEmpty())
      return;
    AddressFacts& f = facts[static_cast<int>(message.ifa_index)];
    // An address the kernel holds without a lifetime limit was set by hand
    // or by static configuration; a lease-bound one came from DHCP (IPv4)
    // or from router advertisements (IPv6).
    const bool dynamic = !(flags & IFA_F_PERMANENT);
    if (message.ifa_family == AF_INET) {
      if (linkLocal)
        f.autoconfigured = true;
      // The first primary IPv4 address is the one shown, with its own prefix and lifetime. Later
      // ones can still set `autoconfigured` above.
      if (f.ipv4.isEmpty() && !(flags & IFA_F_SECONDARY)) {
        f.ipv4 = shown;
        f.prefixLength = message.ifa_prefixlen;
        f.ipv4Dynamic = dynamic;
      }
    } else if (message.ifa_family == AF_INET6) {
      if (linkLocal || dynamic)
        f.autoconfigured = true;
    }
  });

  QHash<int, Gateways> gateways;
  forEachMessage(routes, RTM_NEWROUTE, [&](const char* payload, int size) {
    if (size < static_cast<int>(sizeof(rtmsg)))
      return;
    rtmsg route;
    std::memcpy(&route, payload, sizeof route);
    // A destination length of 0 marks a default route; the type check drops blackhole and
    // unreachable entries, which lead nowhere.
    if (route.rtm_dst_len != 0 || route.rtm_type != RTN_UNICAST)
      return;
    uint32_t table = route.rtm_table;
    int outputIndex = 0;
    QString gateway;
    QList<QPair<int, QString>> nextHops;
    forEachAttribute(payload + NLMSG_ALIGN(sizeof route), size - static_cast<int>(NLMSG_ALIGN(sizeof route)),
                     [&](int type, const char* data, int length) {
                       if (type == RTA_TABLE)
                         table = u32(data, length);
                       else if (type == RTA_OIF)
                         outputIndex = static_cast<int>(u32(data, length));
                       else if (type == RTA_GATEWAY)
                         gateway = address(route.rtm_family, data, length);
                       else if (type == RTA_MULTIPATH) {
                         int offset = 0;
                         // A multipath route holds an array of next hops, each followed by
                         // attributes of its own, so every hop is checked and walked like a
                         // message.
                         while (offset + static_cast<int>(sizeof(rtnexthop)) <= length) {
                           rtnexthop hop;
                           std::memcpy(&hop, data + offset, sizeof hop);
                           if (hop.rtnh_len < sizeof(rtnexthop) || offset + hop.rtnh_len > length)
                             break;
                           QString hopGateway;
                           forEachAttribute(data + offset + RTNH_LENGTH(0),
                                            hop.rtnh_len - static_cast<int>(RTNH_LENGTH(0)),
                                            [&](int hopType, const char* hopData, int hopLength) {
                                              if (hopType == RTA_GATEWAY)
                                                hopGateway = address(route.rtm_family, hopData, hopLength);
                                            });
                           nextHops.append({hop.rtnh_ifindex, hopGateway});
                           offset += RTNH_ALIGN(hop.rtnh_len);
                         }
                       }
                     });
    // Tested after the walk because RTA_TABLE may have replaced the header's 8-bit table number.
    if (table != RT_TABLE_MAIN)
      return;
    // A plain route has one output interface and is treated as a single hop, so one loop serves
    // both forms.
    if (outputIndex != 0)
      nextHops.prepend({outputIndex, gateway});
    for (const auto& hop : nextHops) {
      if (hop.second.isEmpty())
        continue;
      Gateways& g = gateways[hop.first];
      // address() leaves the gateway empty for other families, so what is not IPv4 here is IPv6.
      // Dump order decides which gateway stays.
      QString& slot = route.rtm_family == AF_INET ? g.ipv4 : g.ipv6;
      if (slot.isEmpty())
        slot = hop.second;
    }
  });

  for (KernelAdapter& adapter : adapters) {
    // value() yields the defaults for an unknown index without inserting, so an adapter without
    // addresses gets empty texts and "Disabled".
    const AddressFacts f = facts.value(adapter.index);
    adapter.info.ipAddress = f.ipv4;
    if (!f.ipv4.isEmpty())
      adapter.info.subnetMask = ipv4Mask(f.prefixLength);
    adapter.info.dhcp = f.ipv4Dynamic ? SysinfoTexts::enabled() : SysinfoTexts::disabled();
    adapter.info.autoConfiguration = f.autoconfigured ? SysinfoTexts::enabled() : SysinfoTexts::disabled();
    const Gateways g = gateways.value(adapter.index);
    adapter.info.defaultGateway = g.ipv4.isEmpty() ? g.ipv6 : g.ipv4;
  }
  return adapters;
}

} // namespace linuxsources
