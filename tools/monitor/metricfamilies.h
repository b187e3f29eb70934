#pragma once

#include "sourcestats.h"

#include <prometheus/metric_family.h>

#include <vector>

// The machine's load as the load sampler last reported it; -1 before its
// first figure.
struct MachineLoad {
  int cpuPercent = -1;
  int gpuPercent = -1;
};

// Every metric family of a scrape, from the sources' snapshots and the
// machine's load: names, types, HELP texts and labels (docs/monitor.md). A
// figure the runtime does not report gives no sample rather than a made-up 0.
std::vector<prometheus::MetricFamily> monitorFamilies(const std::vector<SourceSnapshot>& sources,
                                                      const MachineLoad& load);

// "UYVY", "BGRA", ...: the four characters of a FourCC code.
std::string fourccText(int fourcc);
