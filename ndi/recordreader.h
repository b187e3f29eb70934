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

RecordReadResult readRecord(const QByteArray& text);
// Reads the file at path; an unreadable file is an error too.
RecordReadResult readRecordFile(const QString& path);
