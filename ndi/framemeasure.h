#pragma once

#include <QList>

// The per-frame arithmetic of a measuring receiver, kept apart from the
// capture loop so that it can be checked without a network.

struct FrameMeasure {
  double fps = 0;        // frame intervals in the window per second of window length
  double defaultFPS = 0; // nominal rate, integer quotient N / D
  int ping = 0;          // ms since the previous frame, 0 for the first
};

// The source's nominal rate as the truncated quotient, 0 when D is 0.
double nominalFps(int frameRateN, int frameRateD);
// The source's nominal rate N / D exactly, 0 when D is 0.
double exactFps(int frameRateN, int frameRateD);

// Takes one video frame arriving at t ms (since the loop started) into the
// sliding window frameTimes (empty before the first frame) and the previous
// arrival time prev, and updates both. Only arrivals count: the loop's start
// is not one, so the first frame has no interval (fps 0, ping 0) and the
// rate is never lifted by a frame that was already waiting at the start.
FrameMeasure measureFrame(QList<int>& frameTimes, int& prev, int t, int frameRateN, int frameRateD);
