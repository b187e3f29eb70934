// Writes the kernel's answers to the link, address and route dumps of the
// current network namespace into FOLDER/links.bin, addresses.bin and
// routes.bin. capture-fixtures.sh runs it in a namespace it builds.
#include "sysinfo/linuxsources.h"

#include <QFile>

#include <linux/rtnetlink.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: netlink_capture FOLDER\n");
    return 2;
  }
  const struct {
    const char* name;
    uint16_t type;
  } dumps[] = {{"links.bin", RTM_GETLINK}, {"addresses.bin", RTM_GETADDR}, {"routes.bin", RTM_GETROUTE}};
  for (const auto& dump : dumps) {
    QFile file(QStringLiteral("%1/%2").arg(QString::fromLocal8Bit(argv[1]), QLatin1String(dump.name)));
    if (!file.open(QIODevice::WriteOnly) || file.write(linuxsources::rtnetlinkDump(dump.type)) < 0)
      return 1;
  }
  return 0;
}
