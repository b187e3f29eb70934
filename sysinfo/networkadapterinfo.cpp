/*
 * Passes network queries on to the platform layer and words link speeds, turning an unknown speed
 * into an empty text.
 */
#include "networkadapterinfo.h"
#include "platform.h"
#include "sysinfotexts.h"

QList<NetworkAdapterInfo> getNetworkAdapters() {
  return platform::networkAdapters();
}

QString getLinkSpeed(const QString& adapterName) {
  const uint64_t speed = platform::linkSpeedMbps(adapterName);
  return speed > 0 ? linkSpeedText(speed) : QString();
}

QString linkSpeedText(quint64 megabitsPerSecond) {
  return SysinfoTexts::linkSpeed().arg(megabitsPerSecond);
}
