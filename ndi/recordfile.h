#pragma once

#include "recordsample.h"
#include "recordsummary.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

// The CSV test record: one header line and one row per measurement sample, in
// the documents folder under Korvane/Tavo, written in UTF-8 (docs/record.md).

// A test's rows on their way to becoming its record. While the test runs
// they go, header first, into a recording file in the record folder,
// tavo_<start>.recording.csv, which is itself a readable record of the rows
// so far; when the test ends it is synced to the disk and renamed to the
// record's name. Every write is checked: a failure is kept with the system's
// reason, later rows are refused, and the recording file stays as it is.
class RecordingFile {
public:
  // Creates the recording file for a test started at `start` in folder
  // (recordFolder() when empty; made when missing); false with error().
  bool open(const QDateTime& start, const QString& folder = QString());
  bool append(const QByteArray& rows);
  // The rows become the record under the first free name of this second
  // (recordFileName); false with error(), the recording file left in place.
  bool complete();

  // The recording file, or the record once complete() succeeded.
  QString path() const { return file.fileName(); }
  // A sentence for the user naming the folder and the system's reason.
  QString error() const { return failure; }
  bool failed() const { return !failure.isEmpty(); }

private:
  bool fail(const QString& reason);

  QFile file;
  QString folder;
  QString failure;
};

// The folder the records go to: documents folder + "/Korvane/Tavo"; empty when
// no documents folder is known (no home folder).
QString recordFolder();
// Makes the record folder (or the one given) when missing; false with error
// set to a sentence naming it.
bool makeRecordFolder(QString* folder, QString* error);
// "tavo_yyyy_MM_dd_HHmmss.csv", or with "_<suffix>" before ".csv" when
// suffix is 2 or more.
QString recordFileName(const QDateTime& time, int suffix = 1);

// Writes the summary of the record at recordPath beside it (summaryPathFor),
// as a whole file (writeRegularFile); false with error set to a sentence
// naming the file and the system's reason.
bool writeSummaryBeside(const QString& recordPath, const TestFacts& test,
                        const QVector<ReceiverSummary>& receivers, QString* error);

QString recordHeader();
// One data row; indexNum is the receiver's series number (written plus one).
QString recordRow(const QString& sourceName, int width, int height, double defaultFPS, int time, int indexNum,
                  double fps, int ping);
// The row of a sample (its receiverIndex as written); the numbers of the
// sample become what the row holds (rates to six significant digits), so that
// the sample reads back from the row as it is.
QByteArray recordRow(RecordSample& sample);
// A field as is, or quoted with inner quotes doubled when it holds a comma, a
// double quote or a line break. A field a spreadsheet would run as a formula
// (starting with =, +, -, @, a tab or a carriage return) is quoted with a
// leading ' inside the quotes.
QString csvField(const QString& text);
