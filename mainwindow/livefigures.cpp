/*
 * Holds one latest sample per receiver, indexed by receiver number, and scans them all whenever a
 * figure is asked for, so silence is judged at that moment and not on arrival.
 */
#include "livefigures.h"

void LiveFigures::take(int receiver, double fps, int frameLengthMs, qint64 arrivedMs) {
  if (receiver < 0 || receiver >= 4096)
    return;
  // Numbers skipped by the growth stay unseen, and both scans pass over them.
  if (receiver >= receivers.size())
    receivers.resize(receiver + 1);
  receivers[receiver] = {true, fps, frameLengthMs, arrivedMs};
}

LiveFigures::Figure LiveFigures::lowestRate(qint64 nowMs) const {
  Figure lowest;
  for (int r = 0; r < receivers.size(); ++r) {
    const Latest& latest = receivers[r];
    if (!latest.seen)
      continue;
    // Exactly 1000 ms of silence still keeps the rate; 1001 ms makes it 0.
    const double fps = nowMs - latest.arrivedMs > RateWindowMs ? 0 : latest.fps;
    if (lowest.receiver < 0 || fps < lowest.value)
      lowest = {r, fps};
  }
  return lowest;
}

LiveFigures::Figure LiveFigures::longestFrame(qint64 nowMs) const {
  Figure longest;
  for (int r = 0; r < receivers.size(); ++r) {
    const Latest& latest = receivers[r];
    if (!latest.seen)
      continue;
    const qint64 silence = nowMs - latest.arrivedMs;
    // Silent for 1500 ms after a 40 ms frame gives 1500; for 900 ms, still 40.
    const double length =
        silence > RateWindowMs ? qMax<qint64>(latest.frameLengthMs, silence) : latest.frameLengthMs;
    if (longest.receiver < 0 || length > longest.value)
      longest = {r, length};
  }
  return longest;
}
