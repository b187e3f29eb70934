/*
 * Turns the arguments of tavo-analysis into options or a one-line error, and leaves printing and
 * the exit status to main. Arguments are read from left to right, and the first wrong one ends the
 * parse, as does a request for help. The source is checked after the loop, so /source: and /time:
 * may come in either order.
 */
#include "analysisoptions.h"

#include <cerrno>
#include <cstdlib>

namespace tavo::analysis {

namespace {

bool startsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

bool parseSeconds(const std::string& text, int* seconds) {
  // strtoll skips leading spaces and takes a sign, so " 5" and "+5" are refused here.
  if (text.empty() || text[0] < '0' || text[0] > '9')
    return false;
  // strtoll sets errno on overflow but does not clear it, so an old error would refuse a good
  // number.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < 1 || parsed > kMaxSeconds)
    return false;
  *seconds = static_cast<int>(parsed);
  return true;
}

} // namespace

ParsedAnalysisOptions parseAnalysisOptions(const std::vector<std::string>& args) {
  ParsedAnalysisOptions result;
  bool haveSource = false;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      // Help needs no source, but a wrong argument before it still wins.
      result.options.help = true;
      result.ok = true;
      return result;
    }
    if (startsWith(arg, "/source:")) {
      // 8 is the length of "/source:". When the argument is repeated, the last one counts.
      result.options.source = arg.substr(8);
      haveSource = true;
    } else if (startsWith(arg, "/time:")) {
      if (!parseSeconds(arg.substr(6), &result.options.seconds)) {
        result.error = "/time: wants whole seconds from 1 to " + std::to_string(kMaxSeconds);
        return result;
      }
    } else {
      result.error = "unknown argument \"" + arg + "\"";
      return result;
    }
  }
  // "/source:" with nothing after it counts as missing too.
  if (!haveSource || result.options.source.empty()) {
    result.error = "/source:NAME is missing";
    return result;
  }
  result.ok = true;
  return result;
}

std::string analysisUsage() {
  return "Usage: tavo-analysis /source:NAME [/time:SECONDS]\n"
         "\n"
         "Receives the NDI source NAME (its full name, \"HOST (name)\") for SECONDS\n"
         "(default 60) and prints, once a second:\n"
         "  hh:mm:ss.zzz: Video data rate (MBps) Avg=X\n"
         "      megabytes (10^6 bytes) of video received over the last second\n"
         "  hh:mm:ss.zzz: Video recv (mS) Min=A Max=B Avg=C\n"
         "      time between consecutive received video frames over the last\n"
         "      second, in milliseconds (only for seconds in which a frame arrived)\n"
         "The first line says whether the data rate counts the bytes received\n"
         "(the built-in runtime) or the frames' uncompressed size (an installed NDI\n"
         "runtime, which counts no bytes).\n"
         "Exit status 0 when the time is over, 1 when the source is not found or\n"
         "the runtime cannot run, 2 for a wrong command line.\n";
}

} // namespace tavo::analysis
