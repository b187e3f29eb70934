// Command line of tavo-analysis, parsed by a pure function so that tests can
// feed it tables of arguments. The arguments are the vendor tool's:
// /source:NAME /time:SECONDS.
#pragma once

#include <string>
#include <vector>

namespace tavo::analysis {

struct AnalysisOptions {
  std::string source; // the full NDI name, "HOST (name)"
  int seconds = 60;   // how long to receive
  int findTimeoutMs = 10000;
  bool help = false;
};

struct ParsedAnalysisOptions {
  bool ok = false;
  AnalysisOptions options;
  std::string error; // one line, set when !ok
};

constexpr int kMaxSeconds = 24 * 3600;

// args excludes the program name.
ParsedAnalysisOptions parseAnalysisOptions(const std::vector<std::string>& args);

std::string analysisUsage();

} // namespace tavo::analysis
