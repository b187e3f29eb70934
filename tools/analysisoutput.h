#pragma once

// The lines the analysis tool prints, read by pure functions:
//   10:15:30.250: Video data rate (MBps) Avg=12.5
//   10:15:31.000: Video recv (mS) Min=10.1 Max=20.2 Avg=15

#include <QString>
#include <QTime>

// The time stamp before the first blank ("hh:mm:ss.zzz:"); invalid when the
// line has no blank or the stamp does not parse.
QTime parseTime(const QString& line);

// A data-rate line's value: everything after its first "Avg=", which must be
// a finite number above 0.
bool parseDataRate(const QString& line, double* rate);

// Milliseconds from `start` to `sample`, two times of day of one run: a
// sample before its start lies after midnight (a run is shorter than a day).
// An invalid time counts as midnight.
int sampleTimeMs(const QTime& start, const QTime& sample);

// A receive-time line's values: the token after each of "Min=", "Max=",
// "Avg=" up to the next blank (text that is not a number reads as 0). False
// unless all three keys are there and every value is finite.
bool parseVideoRecv(const QString& line, double* min, double* max, double* avg);
