#pragma once

#include "ndi/recordsummary.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What a report is made of: a test record, the summary beside it when there
// is one, and the receivers summarised from both: what tavo-report reads,
// for any front end that reports a record. The rows are taken in one pass,
// in memory bounded by the receivers, not the rows.
struct ReportInput {
  QString recordName; // the record's file name
  QStringList files;  // the record and its summary: what a report must never replace
  TestFacts test;
  QVector<ReceiverSummary> receivers;
  qint64 lastTimeMs = 0; // the latest row's time, for the charts' axis
  // Why the summary beside the record was not used (it could not be read):
  // the figures then come from the record alone.
  QString summaryNote;
  QString error; // why the record cannot be reported, for the user; empty on success
  bool ok() const { return error.isEmpty(); }
  QString recordPath() const { return files.value(0); }
};

// A larger summary file is refused: one of 64 receivers is a few kilobytes.
constexpr qint64 MaxSummaryFileBytes = 16 * 1024 * 1024;

// Reads the record at recordPath and the summary beside it (summaryPathFor),
// both as regular files within their bounds. A tolerance of 0 or more
// judges the receivers with it instead of the summary's (0 without one).
ReportInput readReportInput(const QString& recordPath, qint64 tolerance = -1);
