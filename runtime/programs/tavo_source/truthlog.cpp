/*
 * Writes the events of the sources to a text file, one line each, through the shared function
 * line, which locks, formats and flushes. Until open succeeds, every record is silently discarded.
 */
#include "truthlog.h"

#include <cstdarg>

namespace tavo::source {

TruthLog::~TruthLog() {
  if (file_)
    std::fclose(file_);
}

bool TruthLog::open(const std::string& path) {
  // Truncates an existing file. On failure file_ stays null.
  file_ = std::fopen(path.c_str(), "w");
  if (!file_)
    return false;
  line("# tavo-source truth 1; times in ns of CLOCK_MONOTONIC\n");
  return true;
}

void TruthLog::line(const char* format, ...) {
  // Held over the write and the flush, so records from several threads never mix within a line.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file_)
    return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file_, format, args);
  va_end(args);
  std::fflush(file_); // in the kernel's hands: survives SIGKILL
}

void TruthLog::start(int source, int64_t startNs, const std::string& name) {
  // The name comes last because it may contain spaces.
  line("start %d %lld %s\n", source, static_cast<long long>(startNs), name.c_str());
}

void TruthLog::frame(int source, int64_t sequence, int64_t slot, int64_t dueNs, int64_t sendNs, int rateN,
                     int rateD) {
  // Order: source, sequence, slot, due time, send time, rate. The casts match %lld whatever type
  // int64_t is on the platform.
  line("frame %d %lld %lld %lld %lld %d/%d\n", source, static_cast<long long>(sequence),
       static_cast<long long>(slot), static_cast<long long>(dueNs), static_cast<long long>(sendNs), rateN,
       rateD);
}

void TruthLog::skip(int source, int64_t slot, int64_t dueNs, const char* reason) {
  line("skip %d %lld %lld %s\n", source, static_cast<long long>(slot), static_cast<long long>(dueNs), reason);
}

void TruthLog::connection(int source, uint32_t connection, int64_t firstSequence) {
  line("connection %d %u %lld\n", source, connection, static_cast<long long>(firstSequence));
}

void TruthLog::queueDrop(int source, uint32_t connection, int64_t sequence) {
  line("queue-drop %d %u %lld\n", source, connection, static_cast<long long>(sequence));
}

void TruthLog::end(int source, int64_t sent) {
  line("end %d %lld\n", source, static_cast<long long>(sent));
}

} // namespace tavo::source
