// The ground truth of a run (tavo-source --truth FILE): one line per event,
// written through to the file at once, so that a sender killed mid-test
// leaves every frame it handed to the runtime on record. Times are in
// nanoseconds of std::chrono::steady_clock (CLOCK_MONOTONIC on Linux, shared
// by every network namespace). docs/accuracy.md describes the format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace tavo::source {

class TruthLog {
public:
  TruthLog() = default;
  ~TruthLog();
  TruthLog(const TruthLog&) = delete;
  TruthLog& operator=(const TruthLog&) = delete;

  // Creates (or empties) the file and writes the header; false when it cannot.
  bool open(const std::string& path);
  bool isOpen() const { return file_ != nullptr; }

  void start(int source, int64_t startNs, const std::string& name);
  // A video frame handed to the runtime: its sequence number on the wire, its
  // slot on the time base, due and send times, and nominal rate.
  void frame(int source, int64_t sequence, int64_t slot, int64_t dueNs, int64_t sendNs, int rateN, int rateD);
  // A slot of the time base that sent no video; reason: drop-every, stall, late.
  void skip(int source, int64_t slot, int64_t dueNs, const char* reason);
  void connection(int source, uint32_t connection, int64_t firstSequence);
  void queueDrop(int source, uint32_t connection, int64_t sequence);
  void end(int source, int64_t sent);

private:
  void line(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::mutex mutex_; // source threads and the runtime's connection threads write
  std::FILE* file_ = nullptr;
};

} // namespace tavo::source
