#pragma once

// The two lines of the benchmark tool's output that count, read by a pure
// function:
//   Preparing : 16 CPU cores detected.
//   **** Results : 38 Streams of 1080p ****

#include <QByteArray>
#include <QString>

struct BenchmarkFigures {
  int cores = 0;
  double streams = 0.0;
};

// Every other line is ignored; when several lines match, the last one wins;
// a number that does not parse reads as 0.
BenchmarkFigures parseBenchmarkOutput(const QByteArray& output);

// The stream bar's colour for a shown count: green above 50, orange from 26
// to 50, red up to 25.
QString streamBarColour(int streams);
