#pragma once

#include <QFile>
#include <QString>

// Whether the process whose id a tool script wrote to pidFile is gone. A
// zombie counts as gone: it has ended, and whoever inherited it may not
// reap it.
inline bool processGone(const QString& pidFile) {
  QFile file(pidFile);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray pid = file.readAll().trimmed();
  QFile stat("/proc/" + pid + "/stat");
  return !pid.isEmpty() && (!stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z "));
}
