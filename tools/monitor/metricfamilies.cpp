/*
 * Turns the sources' snapshots and the machine's load into the list of metric families that one
 * scrape returns. monitorFamilies() creates the families empty, walks the sources once while each
 * adds its samples through sample() or histogram(), then copies the families into the result and
 * appends the two machine-wide ones. No state is kept between calls: the totals come ready from
 * the snapshots. A source without a frame or a known rate is left out of the families that need
 * them.
 */
#include "metricfamilies.h"

#include "ndi/recordsummary.h"

#include <limits>

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

namespace {

// The families in the order a scrape lists them, with their HELP texts.
const char* const UpHelp = "1 while the monitor receives the source (its receiver is connected and has had a "
                           "frame), 0 when the source is not found or its connection was lost.";
const char* const FramesHelp = "Video frames the monitor received from the source (captured; frames dropped "
                               "inside the receiver are not included).";
const char* const LostHelp =
    "Video frames that never reached the receiver: gaps in the sender's frame numbers "
    "(the sender dropped them for a slow receiver, or the network lost them).";
const char* const DroppedHelp = "Video frames that reached the receiver but were dropped there because its "
                                "queue or frame pool was full.";
const char* const BytesHelp =
    "Bytes of video read off the source's connection, whole messages as they crossed "
    "the network, dropped frames included.";
// The 5 frame periods named here and in StandstillHelp are plain text that no code here reads, so
// a change of that limit has to be made in both by hand.
const char* const FpsHelp = "Frames per second over the receiver's sliding window of the last nominal-rate "
                            "frames; 0 while the source is down or silent for longer than 5 frame periods.";
const char* const NominalHelp = "The source's nominal frame rate, its exact N/D.";
const char* const IntervalHelp = "Time between consecutive video frames of the source.";
const char* const StandstillHelp = "Silences longer than 5 frame periods (a stream a person sees freeze), "
                                   "counted once each, when they pass 5 periods; a lost source counts one.";
const char* const InfoHelp = "The source's video: how it crossed the network (SpeedHQ, uncompressed or "
                             "unknown), its FourCC as received, width, height and exact rate (always 1).";
const char* const CpuHelp = "The machine's total CPU load, 0 to 1.";
const char* const GpuHelp = "The machine's GPU load summed over its GPUs (can exceed 1), 0 where no GPU "
                            "reports a figure.";

MetricFamily family(const char* name, const char* help, MetricType type) {
  MetricFamily f;
  f.name = name;
  f.help = help;
  f.type = type;
  return f;
}

// The type must be the one of the family the sample goes into: a ClientMetric has a separate field
// for each type, and the value is read back from the field that the family's type selects.
ClientMetric sample(const SourceSnapshot& s, double value, MetricType type) {
  ClientMetric m;
  m.label = {{"source", s.source}};
  if (type == MetricType::Counter)
    m.counter.value = value;
  else
    m.gauge.value = value;
  return m;
}

// Prometheus buckets are cumulative, while the snapshot counts each interval in one bucket, so the
// counts are summed on the way. With two bounds and counts 3, 2, 1 the buckets become 3, 5 and 6,
// the last under +Inf.
ClientMetric histogram(const SourceSnapshot& s) {
  ClientMetric m;
  m.label = {{"source", s.source}};
  const std::vector<double>& bounds = SourceStats::intervalBounds();
  uint64_t cumulative = 0;
  for (size_t i = 0; i < s.intervalCounts.size(); ++i) {
    cumulative += s.intervalCounts[i];
    // The counts run one past the bounds: the slot after the last bound holds the longest
    // intervals and gets infinity as its bound, which also keeps the index inside the list.
    const double bound = i < bounds.size() ? bounds[i] : std::numeric_limits<double>::infinity();
    m.histogram.bucket.push_back({cumulative, bound});
  }
  // The count is the +Inf bucket's, read in the same pass.
  m.histogram.sample_count = cumulative;
  m.histogram.sample_sum = s.intervalSumSeconds;
  return m;
}

} // namespace

// Reads the code from its lowest byte up, the order in which a FourCC packs its characters:
// 0x59565955 gives 55, 59, 56, 59, which is "UYVY".
std::string fourccText(int fourcc) {
  std::string text;
  for (int shift = 0; shift < 32; shift += 8) {
    const char c = static_cast<char>((static_cast<uint32_t>(fourcc) >> shift) & 0xff);
    text += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return text;
}

std::vector<MetricFamily> monitorFamilies(const std::vector<SourceSnapshot>& sources,
                                          const MachineLoad& load) {
  MetricFamily up = family("tavo_source_up", UpHelp, MetricType::Gauge);
  MetricFamily frames = family("tavo_frames_received_total", FramesHelp, MetricType::Counter);
  MetricFamily lost = family("tavo_frames_lost_before_total", LostHelp, MetricType::Counter);
  MetricFamily dropped = family("tavo_frames_dropped_inside_total", DroppedHelp, MetricType::Counter);
  MetricFamily bytes = family("tavo_video_received_bytes_total", BytesHelp, MetricType::Counter);
  MetricFamily fps = family("tavo_received_frames_per_second", FpsHelp, MetricType::Gauge);
  MetricFamily nominal = family("tavo_nominal_frames_per_second", NominalHelp, MetricType::Gauge);
  MetricFamily intervals = family("tavo_frame_interval_seconds", IntervalHelp, MetricType::Histogram);
  MetricFamily standstills = family("tavo_standstills_total", StandstillHelp, MetricType::Counter);
  MetricFamily info = family("tavo_source_info", InfoHelp, MetricType::Gauge);

  for (const SourceSnapshot& s : sources) {
    up.metric.push_back(sample(s, s.up ? 1 : 0, MetricType::Gauge));
    frames.metric.push_back(sample(s, static_cast<double>(s.framesReceived), MetricType::Counter));
    // Tested per source and per figure, so one source can be listed in a family from which another
    // is absent.
    if (s.lostBefore >= 0)
      lost.metric.push_back(sample(s, static_cast<double>(s.lostBefore), MetricType::Counter));
    if (s.droppedInside >= 0)
      dropped.metric.push_back(sample(s, static_cast<double>(s.droppedInside), MetricType::Counter));
    if (s.videoBytes >= 0)
      bytes.metric.push_back(sample(s, static_cast<double>(s.videoBytes), MetricType::Counter));
    standstills.metric.push_back(sample(s, static_cast<double>(s.standstills), MetricType::Counter));
    intervals.metric.push_back(histogram(s));
    // What stands above this line is reported for a source that has never sent a frame too, so it
    // shows as down with its counters instead of being absent.
    if (!s.seen)
      continue; // no frame yet: no format, no rate
    fps.metric.push_back(sample(s, s.receivedFps, MetricType::Gauge));
    // Guards the division below, and the info sample as well, since its rate label needs both
    // numbers. A source with frames but no exact rate yet still has its measured rate above.
    if (s.rateN > 0 && s.rateD > 0) {
      // The cast keeps the fraction: 60000/1001 gives about 59.94, where an integer division would
      // give 59.
      nominal.metric.push_back(sample(s, static_cast<double>(s.rateN) / s.rateD, MetricType::Gauge));
      // The facts are in the labels and the value stays 1. A change of format or size therefore
      // shows as a new time series, not as a new value of the old one.
      ClientMetric m = sample(s, 1, MetricType::Gauge);
      m.label.push_back({"codec", videoCodecName(s.codec).toStdString()});
      m.label.push_back({"fourcc", fourccText(s.fourcc)});
      m.label.push_back({"width", std::to_string(s.width)});
      m.label.push_back({"height", std::to_string(s.height)});
      m.label.push_back({"rate", std::to_string(s.rateN) + "/" + std::to_string(s.rateD)});
      info.metric.push_back(m);
    }
  }

  // The list copies the families, so it has to come after the loop; a sample added to one of them
  // later would not reach the result.
  std::vector<MetricFamily> all = {up,  frames,  lost,      dropped,     bytes,
                                   fps, nominal, intervals, standstills, info};
  MetricFamily cpu = family("tavo_cpu_load_ratio", CpuHelp, MetricType::Gauge);
  MetricFamily gpu = family("tavo_gpu_load_ratio", GpuHelp, MetricType::Gauge);
  // Machine figures carry no source label. A percentage of 37 becomes 0.37, and a GPU sum of 150
  // becomes 1.5.
  auto ratio = [](int percent) {
    ClientMetric m;
    m.gauge.value = percent / 100.0;
    return m;
  };
  if (load.cpuPercent >= 0)
    cpu.metric.push_back(ratio(load.cpuPercent));
  if (load.gpuPercent >= 0)
    gpu.metric.push_back(ratio(load.gpuPercent));
  // Appended even when empty, so the list has the same families in the same order at each scrape.
  all.push_back(cpu);
  all.push_back(gpu);
  return all;
}
