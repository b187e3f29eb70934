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

// Takes one video frame arriving at t ms (since the loop started) into the
// sliding window frameTimes (which starts as [0]) and the previous arrival
// time prev (0 before the first frame), and updates both.
FrameMeasure measureFrame(QList<int>& frameTimes, int& prev, int t, int frameRateN, int frameRateD);
