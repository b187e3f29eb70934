#pragma once

#include "recordsample.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class QIODevice;

// Reads a CSV test record back: the exact header, then one sample per row,
// with the record's quoting undone. Anything else is an error naming its line.

// A larger record file is refused: a five-minute test of 64 sources at
// 60 fps writes about 80 MB.
constexpr qint64 MaxRecordFileBytes = qint64(1) << 30;

// Row by row from a device, so that a record of any length is read in
// bounded memory; more than maxBytes is refused.
class RecordReader {
public:
  explicit RecordReader(QIODevice* device, qint64 maxBytes = MaxRecordFileBytes);
  // The next sample; false at the end of the record or on an error (error()
  // tells which). The header is read by the first call.
  bool next(RecordSample& sample);
  QString error() const { return failure; }

private:
  bool readHeader();
  QByteArray readLine();
  bool fail(int line, const QString& what);

  QIODevice* device;
  qint64 bytesLeft;
  bool headerRead = false;
  int line = 1;       // the line the next row starts on
  int blankLines = 0; // empty lines read but not yet judged: fine only at the end
  int firstBlank = 0;
  QString failure;
};

struct RecordReadResult {
  QVector<RecordSample> samples;
  QString error; // "line N: …", empty on success
  bool ok() const { return error.isEmpty(); }
};

RecordReadResult readRecord(const QByteArray& text);
// Reads the regular file at path (readRegularFile); a file that cannot be
// read, or is not a regular file, is an error too.
RecordReadResult readRecordFile(const QString& path);
