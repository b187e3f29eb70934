#pragma once

#include <QVector>
#include <QtGlobal>

// The figures at the top of the receiver charts while a test runs: the
// lowest current rate and the longest current frame length over the test's
// receivers, with the receiver they belong to. Each receiver's latest sample
// counts, taken with the time it arrived (one clock for all receivers). A
// receiver that has had no frame for longer than a rate window stands still:
// its rate is 0 by now, and its current frame length the time since its last
// frame (shorter silences are the window's own lag as much as the stream's).
class LiveFigures {
public:
  static constexpr qint64 RateWindowMs = 1000;

  struct Figure {
    int receiver = -1; // the series number; -1: none yet
    double value = 0;
  };

  void clear() { receivers.clear(); }
  void take(int receiver, double fps, int frameLengthMs, qint64 arrivedMs);

  Figure lowestRate(qint64 nowMs) const;
  Figure longestFrame(qint64 nowMs) const;

private:
  struct Latest {
    bool seen = false;
    double fps = 0;
    int frameLengthMs = 0;
    qint64 arrivedMs = 0;
  };
  QVector<Latest> receivers;
};
