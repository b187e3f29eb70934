#pragma once

#include "recordsample.h"
#include "recordsummary.h"

#include <map>

// One receiver's rows taken in one at a time, in the order they were
// recorded, into figures of bounded size: counts, the first and the last row,
// a histogram of frame lengths (whole milliseconds, so the percentiles are
// exact) and one of the full-window frame rates as recorded (six significant
// digits; with a fixed window a rate is frames / span in whole milliseconds,
// so a test has a few hundred distinct ones). summary() judges them with the
// facts the rows cannot hold, as often as asked.
class ReceiverAccumulator {
public:
  void add(const RecordSample& sample);
  ReceiverSummary summary(const ReceiverFacts& facts) const;
  int frames() const { return count; }

private:
  int count = 0;
  int firstTime = 0;
  int lastTime = 0;
  double firstDefaultFps = 0;
  int window = 1; // rows before this index fill the receiver's measuring window
  std::map<double, qint64> windowedFps;
  std::map<int, qint64> frameLengths; // every row's but the first
};

// The nearest-rank percentile (0 < p <= 100) of the values counted in
// counts (value -> how often); 0 for no values.
int percentile(const std::map<int, qint64>& counts, double p);
