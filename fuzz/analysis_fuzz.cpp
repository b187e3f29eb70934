// What the window reads from the analysis and benchmark tools: their output
// cut into reads at places chosen by the input, split into lines, and each
// line read as a time stamp, a data rate and a receive time.
#include "tools/analysisoutput.h"
#include "tools/benchmarkoutput.h"
#include "tools/linecarry.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "analysis_fuzz: %s\n", what);
    std::abort();
  }
}

QStringList linesOf(LineCarry& carry, const QByteArray& bytes, int piece) {
  QStringList lines;
  for (int at = 0; at < bytes.size(); at += piece)
    lines << carry.feed(bytes.mid(at, piece));
  const QString last = carry.finish();
  if (!last.isEmpty())
    lines << last;
  return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const int piece = 1 + data[0] % 17; // the first byte chooses the size of each read
  const QByteArray output(reinterpret_cast<const char*>(data + 1), int(size - 1));

  LineCarry whole, pieces;
  const QStringList lines = linesOf(whole, output, output.size() + 1);
  require(lines == linesOf(pieces, output, piece), "lines depend on how the output was cut");

  for (const QString& line : lines) {
    const QTime time = parseTime(line);
    require(!time.isValid() || line.contains(QLatin1Char(' ')), "a time stamp without a blank after it");
    double rate = 0;
    if (parseDataRate(line, &rate))
      require(std::isfinite(rate) && rate > 0, "a data rate that is not a positive number");
    double min = 0, max = 0, avg = 0;
    if (parseVideoRecv(line, &min, &max, &avg))
      require(std::isfinite(min) && std::isfinite(max) && std::isfinite(avg),
              "a receive time that is not finite");
  }
  parseBenchmarkOutput(output);
  return 0;
}
