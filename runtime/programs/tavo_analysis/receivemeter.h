// What tavo-analysis prints each second, kept apart from the runtime so that
// tests can feed it frame arrivals: the data rate and the times between
// consecutive frames over one second, and the lines that report them.
#pragma once

#include <cstdint>
#include <string>

namespace tavo::analysis {

struct SecondReport {
  double megabytesPerSecond = 0.0;
  int intervals = 0; // times between frames that ended in this second
  double minMs = 0.0;
  double maxMs = 0.0;
  double avgMs = 0.0;
};

class ReceiveMeter {
public:
  // A video frame of `bytes` arrived at `nowNs` (a steady clock).
  void frame(int64_t nowNs, int64_t bytes);
  // Bytes received in this second that frame() did not count.
  void addBytes(int64_t bytes) { bytes_ += bytes; }
  // Closes the second that began at the previous close (or the first
  // frame()/start()) and ends at nowNs; starts the next one.
  SecondReport close(int64_t nowNs);
  void start(int64_t nowNs) { secondStartNs_ = nowNs; }

private:
  int64_t secondStartNs_ = 0;
  int64_t lastFrameNs_ = -1;
  int64_t bytes_ = 0;
  int intervals_ = 0;
  double minMs_ = 0.0, maxMs_ = 0.0, sumMs_ = 0.0;
};

// "hh:mm:ss.zzz:" of a local time of day.
std::string timeStamp(int hours, int minutes, int seconds, int milliseconds);

// "STAMP Video data rate (MBps) Avg=12.50"
std::string dataRateLine(const std::string& stamp, double megabytesPerSecond);
// "STAMP Video recv (mS) Min=16.50 Max=17.00 Avg=16.67"
std::string receiveLine(const std::string& stamp, const SecondReport& report);

} // namespace tavo::analysis
