// getCpuInfo on Linux processors without CPUID: the kernel's CPU description.
#include "cpuinfo.h"

#include <QFile>

void getCpuInfo(QString& brand, int& cores, int& logical, QString& instructions) {
  QFile file(QStringLiteral("/proc/cpuinfo"));
  QString text;
  if (file.open(QIODevice::ReadOnly))
    text = QString::fromUtf8(file.readAll());
  parseKernelCpuInfo(text, brand, cores, logical, instructions);
}
