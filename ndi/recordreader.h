#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Reads a CSV test record back: the exact header, then one sample per row,
// with the record's quoting undone. Anything else is an error naming its line.

struct RecordSample {
  QString sourceName;
  int width = 0;
  int height = 0;
  double defaultFPS = 0;
  int time = 0;          // ms since the receiver's loop started
  int receiverIndex = 0; // as written: 1 for the first receiver
  double fps = 0;
  int frameLength = 0; // ms since the receiver's previous frame
};

struct RecordReadResult {
  QVector<RecordSample> samples;
  QString error; // "line N: …", empty on success
  bool ok() const { return error.isEmpty(); }
};

// A larger record file is refused: a five-minute test of 64 sources at
// 60 fps writes about 80 MB.
constexpr qint64 MaxRecordFileBytes = qint64(1) << 30;

RecordReadResult readRecord(const QByteArray& text);
// Reads the regular file at path (readRegularFile); a file that cannot be
// read, or is not a regular file, is an error too.
RecordReadResult readRecordFile(const QString& path);
