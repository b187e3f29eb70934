// The machine's facts on Linux: sysinfo(2), clocks, uname(2), libpci, and
// rtnetlink with the ethtool interface for network adapters.
#include "linuxsources.h"
#include "platform.h"

#include <QFile>

extern "C" {
#include <pci/pci.h>
}

#include <linux/ethtool.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace platform {

uint64_t totalMemoryBytes() {
  struct sysinfo info;
  if (sysinfo(&info) != 0)
    return 0;
  // The kernel counts memory in units of mem_unit bytes. Widening first keeps the product from
  // overflowing where unsigned long has 32 bits.
  return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

int64_t millisecondsSinceBoot() {
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
    return 0;
  // Seconds are widened before the multiplication; the nanoseconds are cut to whole milliseconds,
  // so 5 s and 999999 ns give 5000.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QString buildNumber() {
  utsname name;
  if (uname(&name) != 0)
    return QString();
  return QString::fromUtf8(name.release);
}

namespace {

const char pciDevices[] = "/sys/bus/pci/devices";

// Swallows libpci's messages for all three callbacks.
void ignorePciMessage(char*, ...) {}

// One libpci session for a query, through sysfs; names come from the
// system's pci.ids. libpci's default error handler ends the process and it
// goes on after a handler that returns, so callers first check that what
// libpci is about to read exists.
class PciAccess {
public:
  PciAccess()
      : access(pci_alloc()) {
    // Naming the method keeps pci_init from probing for another. Method and handlers must be set
    // between pci_alloc and pci_init, which already uses them.
    access->method = PCI_ACCESS_SYS_BUS_PCI;
    // Declared as never returning; the cast keeps clang from refusing it.
    access->error = reinterpret_cast<decltype(access->error)>(ignorePciMessage);
    access->warning = ignorePciMessage;
    access->debug = ignorePciMessage;
    pci_init(access);
  }
  ~PciAccess() { pci_cleanup(access); }
  // A copy would run pci_cleanup twice on one session.
  PciAccess(const PciAccess&) = delete;
  PciAccess& operator=(const PciAccess&) = delete;

  QString name(int vendorId, int deviceId) {
    char buffer[256] = {};
    const char* name = pci_lookup_name(access, buffer, sizeof buffer, PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE,
                                       vendorId, deviceId);
    // The QString copies the text before the local buffer goes out of scope.
    return name ? QString::fromUtf8(name) : QString();
  }

  pci_access* access;
};

} // namespace

QStringList graphicsAdapters() {
  QStringList names;
  // A machine without a PCI bus gets an empty list, and libpci is not started at all.
  if (!QFile::exists(QString::fromLatin1(pciDevices)))
    return names;
  PciAccess pci;
  pci_scan_bus(pci.access);
  // The scanned devices belong to the session and go with pci_cleanup, so they are not freed here.
  for (pci_dev* device = pci.access->devices; device; device = device->next) {
    pci_fill_info(device, PCI_FILL_IDENT | PCI_FILL_CLASS);
    // The high byte is the base class: VGA controllers (0x0300) and 3D controllers (0x0302) both
    // give 0x03, display.
    if ((device->device_class >> 8) == PCI_BASE_CLASS_DISPLAY)
      names.append(pci.name(device->vendor_id, device->device_id));
  }
  return names;
}

namespace {

// Owns one descriptor. `fd` is negative when the socket could not be opened, which users must test
// before use.
class Socket {
public:
  Socket(int domain, int type, int protocol)
      : fd(socket(domain, type | SOCK_CLOEXEC, protocol)) {}
  ~Socket() {
    if (fd >= 0)
      close(fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd;
};

// The whole answer to one rtnetlink dump request, its messages concatenated.
QByteArray dump(int fd, uint16_t type, uint8_t family, uint32_t sequence) {
  struct {
    nlmsghdr header;
    rtgenmsg message;
  } request{};
  // The size includes the padding after the one-byte family: 16 + 1 rounds up to 20.
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = sequence;
  request.message.rtgen_family = family;
  if (send(fd, &request, sizeof request, 0) < 0)
    return QByteArray();

  QByteArray answer;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR)
      continue;
    // An error or an end of data returns whatever has been gathered so far.
    if (got <= 0)
      return answer;
    int offset = 0;
    while (offset + static_cast<int>(sizeof(nlmsghdr)) <= got) {
      nlmsghdr header;
      std::memcpy(&header, buffer.data() + offset, sizeof header);
      if (header.nlmsg_len < sizeof(nlmsghdr) || offset + header.nlmsg_len > got)
        return answer;
      // Messages carrying another sequence number do not answer this request and are skipped.
      if (header.nlmsg_seq == sequence) {
        // A dump spans several datagrams, so its end is told by NLMSG_DONE rather than by an empty
        // read. An error message ends it too, and neither is appended.
        if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR)
          return answer;
        // Appending the padded length keeps the next message on the boundary where forEachMessage
        // looks for it.
        answer.append(buffer.data() + offset, static_cast<int>(NLMSG_ALIGN(header.nlmsg_len)));
      }
      offset += static_cast<int>(NLMSG_ALIGN(header.nlmsg_len));
    }
  }
}

// Runs the ethtool command held in the first word of `data`, which also receives the answer. The
// name must leave room for its terminator, so at most 15 bytes fit; the zeroed request supplies
// that terminator.
bool ethtool(int fd, const QString& name, void* data) {
  ifreq request{};
  const QByteArray ifname = name.toUtf8();
  if (ifname.size() >= IFNAMSIZ)
    return false;
  std::memcpy(request.ifr_name, ifname.constData(), static_cast<size_t>(ifname.size()));
  request.ifr_data = static_cast<char*>(data);
  return ioctl(fd, SIOCETHTOOL, &request) == 0;
}

// The device's model for PCI devices, else its driver's name, else the
// link's kind.
QString describe(int fd, const linuxsources::KernelAdapter& adapter) {
  ethtool_drvinfo driver{};
  driver.cmd = ETHTOOL_GDRVINFO;
  if (ethtool(fd, adapter.info.name, &driver)) {
    unsigned domain = 0, bus = 0, slot = 0, function = 0;
    // A PCI bus_info such as 0000:03:00.0 yields all four numbers, while one starting with "usb"
    // yields none. The path check then makes sure that the device exists before libpci reads it.
    if (std::sscanf(driver.bus_info, "%x:%x:%x.%x", &domain, &bus, &slot, &function) == 4 &&
        QFile::exists(
            QStringLiteral("%1/%2").arg(QLatin1String(pciDevices), QLatin1String(driver.bus_info)))) {
      PciAccess pci;
      if (pci_dev* device = pci_get_dev(pci.access, static_cast<int>(domain), static_cast<int>(bus),
                                        static_cast<int>(slot), static_cast<int>(function))) {
        pci_fill_info(device, PCI_FILL_IDENT);
        const QString model = pci.name(device->vendor_id, device->device_id);
        // A device from pci_get_dev is the caller's to free, and this must happen while the
        // session is still open. `model` is a copy and outlives it.
        pci_free_dev(device);
        if (!model.isEmpty())
          return model;
      }
    }
    // The driver field has a fixed size, so the length search is bounded by it.
    const QString name =
        QString::fromUtf8(driver.driver, static_cast<int>(strnlen(driver.driver, sizeof driver.driver)));
    if (!name.isEmpty())
      return name;
  }
  return adapter.kind;
}

uint64_t linkSpeed(int fd, const QString& name) {
  // The link-settings request is a handshake: the first call reports how
  // many words the link-mode masks take, the second reads the settings.
  // The masks (three of at most 127 words) follow the settings.
  alignas(ethtool_link_settings) char buffer[sizeof(ethtool_link_settings) + 3 * 127 * sizeof(uint32_t)] = {};
  auto* settings = reinterpret_cast<ethtool_link_settings*>(buffer);
  settings->cmd = ETHTOOL_GLINKSETTINGS;
  // Asked with zero mask words, the kernel answers with the needed count negated, for example -4.
  // The second call sends 4 back and gets the settings.
  if (ethtool(fd, name, buffer) && settings->link_mode_masks_nwords < 0) {
    settings->link_mode_masks_nwords = static_cast<int8_t>(-settings->link_mode_masks_nwords);
    settings->cmd = ETHTOOL_GLINKSETTINGS;
    if (ethtool(fd, name, buffer)) {
      const uint32_t speed = settings->speed;
      // SPEED_UNKNOWN is -1, which reads as 0xffffffff in the unsigned field; it becomes 0, the
      // value for unknown.
      return speed == 0 || speed == static_cast<uint32_t>(SPEED_UNKNOWN) ? 0 : speed;
    }
  }
  // Reached when either step of the handshake fails, as with kernels that know just the older
  // request.
  ethtool_cmd legacy{};
  legacy.cmd = ETHTOOL_GSET;
  if (ethtool(fd, name, &legacy)) {
    // The older structure splits the speed into two 16-bit halves, which this joins: 100000 is
    // stored as 1 and 34464.
    const uint32_t speed = ethtool_cmd_speed(&legacy);
    return speed == 0 || speed == static_cast<uint32_t>(SPEED_UNKNOWN) ? 0 : speed;
  }
  return 0;
}

} // namespace

uint64_t linkSpeedMbps(const QString& adapterName) {
  // The socket is merely a handle for the ioctl; nothing is sent through it.
  Socket control(AF_INET, SOCK_DGRAM, 0);
  return control.fd < 0 ? 0 : linkSpeed(control.fd, adapterName);
}

QList<NetworkAdapterInfo> networkAdapters() {
  QList<NetworkAdapterInfo> result;
  // The three dumps are separate snapshots, so an adapter that appears between them may lack its
  // address or gateway.
  const QByteArray links = linuxsources::rtnetlinkDump(RTM_GETLINK);
  const QByteArray addresses = linuxsources::rtnetlinkDump(RTM_GETADDR);
  const QByteArray routes = linuxsources::rtnetlinkDump(RTM_GETROUTE);
  Socket control(AF_INET, SOCK_DGRAM, 0);
  for (const linuxsources::KernelAdapter& adapter : linuxsources::parseRtnetlink(links, addresses, routes)) {
    NetworkAdapterInfo info = adapter.info;
    if (control.fd >= 0) {
      info.description = describe(control.fd, adapter);
      const uint64_t speed = linkSpeed(control.fd, info.name);
      if (speed > 0)
        info.linkSpeed = linkSpeedText(speed);
    } else {
      // Without a control socket the link's kind is the only description left, and the link speed
      // stays empty.
      info.description = adapter.kind;
    }
    result.append(info);
  }
  return result;
}

} // namespace platform

// Each call opens its own socket, so the fixed sequence number 1 cannot clash with an earlier
// dump. AF_UNSPEC asks for all families, which brings IPv4 and IPv6 in one answer. A socket
// failure gives an empty dump, which parses to nothing.
QByteArray linuxsources::rtnetlinkDump(uint16_t type) {
  platform::Socket netlink(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE);
  return netlink.fd < 0 ? QByteArray() : platform::dump(netlink.fd, type, AF_UNSPEC, 1);
}
