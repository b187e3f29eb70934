#pragma once

#include <QDateTime>
#include <QString>

// The CSV test record: one header line and one row per measurement sample, in
// the documents folder under Korvane/Tavo, written in UTF-8.

// The path of the record file created last; empty at start and after a
// failed creation.
extern QString recordFilePath;

// The folder the records go to: documents folder + "/Korvane/Tavo".
QString recordFolder();
// "tavo_yyyy_MM_dd_HHmmss.csv", or with "_<suffix>" before ".csv" when
// suffix is 2 or more.
QString recordFileName(const QDateTime& time, int suffix = 1);

// Creates an empty record file named after the current local time, with a
// numeric suffix when that name is taken, and sets recordFilePath.
bool createRecordFile();
// Appends line and a line feed to the file at recordFilePath.
bool appendRecordLine(const QString& line);

QString recordHeader();
// One data row; indexNum is the receiver's series number (written plus one).
QString recordRow(const QString& sourceName, int width, int height, double defaultFPS, int time, int indexNum,
                  double fps, int ping);
// A field as is, or quoted with inner quotes doubled when it holds a comma, a
// double quote or a line break.
QString csvField(const QString& text);
