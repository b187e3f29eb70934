#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The CSV test record: one header line and one row per measurement sample, in
// the documents folder under Korvane/Tavo, written in UTF-8 (docs/record.md).

struct RecordWriteResult {
  QString path;  // the final file, set on success
  QString error; // a sentence for the user, set on failure (names the folder)
  bool ok() const { return error.isEmpty(); }
};

// Writes the header and rows as a new record in folder (recordFolder() when
// empty): a temporary name in the same folder, renamed when complete
// (new-only; next suffix when taken); removed on failure. Safe to call from
// several threads and processes at once: each call gets a file of its own.
RecordWriteResult writeRecord(const QString& header, const QStringList& rows,
                              const QString& folder = QString());

// The folder the records go to: documents folder + "/Korvane/Tavo"; empty when
// no documents folder is known (no home folder).
QString recordFolder();
// "tavo_yyyy_MM_dd_HHmmss.csv", or with "_<suffix>" before ".csv" when
// suffix is 2 or more.
QString recordFileName(const QDateTime& time, int suffix = 1);

QString recordHeader();
// One data row; indexNum is the receiver's series number (written plus one).
QString recordRow(const QString& sourceName, int width, int height, double defaultFPS, int time, int indexNum,
                  double fps, int ping);
// A field as is, or quoted with inner quotes doubled when it holds a comma, a
// double quote or a line break. A field a spreadsheet would run as a formula
// (starting with =, +, -, @, a tab or a carriage return) is quoted with a
// leading ' inside the quotes.
QString csvField(const QString& text);
