/*
 * Accumulates bytes and frame gaps between calls to close(), which turns them into one report and
 * zeroes them; the free functions format such figures as text. The time of the last frame survives
 * close(), so a gap that crosses the boundary counts in the second where it ends.
 */
#include "receivemeter.h"

#include <algorithm>
#include <cstdio>

namespace tavo::analysis {

void ReceiveMeter::frame(int64_t nowNs, int64_t bytes) {
  bytes_ += bytes;
  if (lastFrameNs_ >= 0) {
    const double gapMs = double(nowNs - lastFrameNs_) / 1e6;
    // The first gap must seed both extremes: close() leaves them at 0, and a minimum taken against
    // 0 would stay 0.
    if (intervals_ == 0) {
      minMs_ = maxMs_ = gapMs;
    } else {
      minMs_ = std::min(minMs_, gapMs);
      maxMs_ = std::max(maxMs_, gapMs);
    }
    sumMs_ += gapMs;
    ++intervals_;
  }
  lastFrameNs_ = nowNs;
}

SecondReport ReceiveMeter::close(int64_t nowNs) {
  SecondReport report;
  const double seconds = double(nowNs - secondStartNs_) / 1e9;
  // Without elapsed time the rate stays 0 rather than dividing by zero.
  if (seconds > 0)
    report.megabytesPerSecond = double(bytes_) / 1e6 / seconds;
  report.intervals = intervals_;
  if (intervals_ > 0) {
    report.minMs = minMs_;
    report.maxMs = maxMs_;
    report.avgMs = sumMs_ / intervals_;
  }
  secondStartNs_ = nowNs;
  bytes_ = 0;
  intervals_ = 0;
  minMs_ = maxMs_ = sumMs_ = 0.0;
  return report;
}

std::string timeStamp(int hours, int minutes, int seconds, int milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d:", hours, minutes, seconds, milliseconds);
  return text;
}

std::string dataRateLine(const std::string& stamp, double megabytesPerSecond) {
  char text[96];
  std::snprintf(text, sizeof text, " Video data rate (MBps) Avg=%.2f", megabytesPerSecond);
  return stamp + text;
}

std::string receiveLine(const std::string& stamp, const SecondReport& report) {
  char text[128];
  std::snprintf(text, sizeof text, " Video recv (mS) Min=%.2f Max=%.2f Avg=%.2f", report.minMs, report.maxMs,
                report.avgMs);
  return stamp + text;
}

} // namespace tavo::analysis
