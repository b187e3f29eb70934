#pragma once

#include <QString>

// The texts with which the machine's facts are shown.
namespace SysinfoTexts {
inline QString enabled() {
  return QStringLiteral("Enabled");
}
inline QString disabled() {
  return QStringLiteral("Disabled");
}
inline QString hostName() {
  return QStringLiteral("Host Name");
}
// Memory in GiB.
inline QString memory() {
  return QStringLiteral("%1G");
}
// Width, height, bits per pixel, refresh rate.
inline QString displayMode() {
  return QStringLiteral("%1x%2 (%3bit) %4 Hz");
}
// Days, hours, minutes, seconds.
inline QString uptime() {
  return QStringLiteral("%1 : %2 : %3 : %4");
}
// Megabits per second, twice.
inline QString linkSpeed() {
  return QStringLiteral("%1/%1Mbps");
}
} // namespace SysinfoTexts
