#pragma once

// What each operating system answers for the machine's facts and load. Each
// system implements it in files of its own (platform_linux.cpp,
// load_linux.cpp); the rest of sysinfo is the same everywhere. Used inside sysinfo and by its
// tests, not by other libraries.

#include "networkadapterinfo.h"

#include <QStringList>

#include <cstdint>

namespace platform {

uint64_t totalMemoryBytes();
// Time since the machine started, suspended time included.
int64_t millisecondsSinceBoot();
// The system's build: on Linux the kernel release.
QString buildNumber();
// Names of the graphics adapters the system lists as devices (may be empty,
// as in a virtual machine without a display device).
QStringList graphicsAdapters();
QList<NetworkAdapterInfo> networkAdapters();
// Link speed in megabits per second; 0 when unknown.
uint64_t linkSpeedMbps(const QString& adapterName);

// Cumulative CPU time of all processors, in the system's own ticks.
struct CpuTimes {
  uint64_t busy = 0;
  uint64_t total = 0;
};
bool readCpuTimes(CpuTimes& times);
// Whole percent busy between two samples, truncated toward zero; 0 when no
// time passed. The same on every system.
int cpuLoadPercent(const CpuTimes& previous, const CpuTimes& current);
// The sum over the machine's GPUs of their busy figures in percent; 0 when
// none reports. Called from the load sampler's thread only.
int gpuLoad();

} // namespace platform
