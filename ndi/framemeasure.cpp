#include "framemeasure.h"

double nominalFps(int frameRateN, int frameRateD) {
  if (frameRateD == 0)
    return 0.0;
  return static_cast<double>(frameRateN / frameRateD);
}

double exactFps(int frameRateN, int frameRateD) {
  if (frameRateD == 0)
    return 0.0;
  return static_cast<double>(frameRateN) / frameRateD;
}

FrameMeasure measureFrame(QList<int>& frameTimes, int& prev, int t, int frameRateN, int frameRateD) {
  FrameMeasure m;
  m.ping = frameTimes.isEmpty() ? 0 : t - prev;
  frameTimes.append(t);
  m.defaultFPS = nominalFps(frameRateN, frameRateD);
  // At most one removal per frame, so a falling rate shrinks the window slowly.
  if (static_cast<double>(frameTimes.size()) > m.defaultFPS && frameTimes.size() > 1)
    frameTimes.removeFirst();
  const int n = frameTimes.size();
  const int span = t - frameTimes.first();
  // A single entry or two arrivals in the same millisecond give no interval.
  m.fps = span > 0 ? static_cast<double>(n * 1000 - 1000) / static_cast<double>(span) : 0.0;
  prev = t;
  return m;
}
