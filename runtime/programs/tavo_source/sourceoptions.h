// Command line of tavo-source, parsed by a pure function so that tests can
// feed it tables of arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavo::source {

enum class Codec { RuntimeDefault, SpeedHq, Raw };

struct FrameRate {
  int n = 60000;
  int d = 1001;
  bool operator==(const FrameRate& other) const { return n == other.n && d == other.d; }
};

// Frames due in [atMs, atMs + lengthMs) are not sent.
struct Stall {
  int64_t atMs = 0;
  int64_t lengthMs = 0;
};

// From atMs on, frames follow a new nominal rate.
struct RateChange {
  int64_t atMs = 0;
  FrameRate rate;
};

struct SourceOptions {
  std::string name = "Tavo Test";
  int count = 1;
  int width = 1920;
  int height = 1080;
  FrameRate rate;
  Codec codec = Codec::RuntimeDefault;
  bool audio = false;
  int64_t durationMs = 0; // 0: until SIGINT/SIGTERM
  bool live = false;
  int64_t loopMs = 2000; // length of the pre-encoded loop
  int dropEvery = 0;     // 0: no drops
  int jitterMs = 0;
  std::vector<Stall> stalls;           // sorted by time
  std::vector<RateChange> rateChanges; // sorted by time
  std::string truthPath;               // empty: no truth file
  bool help = false;
};

struct ParsedOptions {
  bool ok = false;
  SourceOptions options;
  std::string error; // one line, set when !ok
};

// args excludes the program name. Accepts "--opt value" and "--opt=value".
ParsedOptions parseSourceOptions(const std::vector<std::string>& args);

// "N/D" or "N"; false when not a rate between 1 and 1000 frames per second.
bool parseFrameRate(const std::string& text, FrameRate* rate);

std::string sourceUsage();

// The name handed to the runtime for source index (0-based): NAME alone, or
// "NAME 1" .. "NAME N" when there are several.
std::string sourceName(const SourceOptions& options, int index);

// Size limits of the picture (the frame counter must fit).
constexpr int kMinWidth = 96;
constexpr int kMinHeight = 54;
constexpr int kMaxWidth = 7680;
constexpr int kMaxHeight = 4320;
constexpr int kMaxCount = 64;

} // namespace tavo::source
