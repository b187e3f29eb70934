#pragma once

#include <QList>
#include <QString>

// One network adapter as the NETWORK tab shows it; an empty field hides its row.
struct NetworkAdapterInfo {
  QString name;
  QString description;
  QString autoConfiguration; // "Enabled" or "Disabled"
  QString dhcp;              // "Enabled" or "Disabled"
  QString ipAddress;
  QString subnetMask;
  QString defaultGateway;
  QString linkSpeed;
};

// The machine's network adapters other than loopback, in the kernel's
// interface order.
QList<NetworkAdapterInfo> getNetworkAdapters();

// The link speed text of the adapter with this interface name, or an empty
// text when the kernel knows none.
QString getLinkSpeed(const QString& adapterName);

// "n/nMbps" for a link of n megabits per second.
QString linkSpeedText(quint64 megabitsPerSecond);
