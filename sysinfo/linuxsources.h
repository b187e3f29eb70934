#pragma once

// Pure readers of the Linux kernel's answers, used by the Linux layer and
// called by tests with captured answers.

#include "networkadapterinfo.h"
#include "platform.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace linuxsources {

// One interface from an rtnetlink dump, with the fields its links, addresses
// and routes give (description and link speed come from elsewhere).
struct KernelAdapter {
  int index = 0;
  QString kind; // the link's kind ("veth", "bridge", ...), empty for hardware
  NetworkAdapterInfo info;
};

// Decodes the answers to RTM_GETLINK, RTM_GETADDR and RTM_GETROUTE dumps
// (each the concatenated netlink messages). Loopback interfaces are left out.
QList<KernelAdapter> parseRtnetlink(const QByteArray& links, const QByteArray& addresses,
                                    const QByteArray& routes);

// The kernel's whole answer to one rtnetlink dump request (RTM_GETLINK,
// RTM_GETADDR or RTM_GETROUTE), its messages concatenated; empty on failure.
QByteArray rtnetlinkDump(uint16_t type);

// "255.255.255.0" for prefix length 24.
QString ipv4Mask(int prefixLength);

// The aggregate "cpu" line of /proc/stat.
bool parseProcStat(const QByteArray& text, platform::CpuTimes& times);

// The sum of the busy figures that GPU drivers publish below a sysfs root
// ("/sys"): amdgpu's class/drm/cardN/device/gpu_busy_percent, Adreno's
// class/kgsl/*/gpu_busy_percentage and the devfreq load of GPUs.
int sysfsGpuBusy(const QString& sysfsRoot);

} // namespace linuxsources
