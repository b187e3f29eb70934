/*
 * Turns a record path into the judged receivers a report needs. The rows are streamed into an
 * accumulator first, then the summary's facts are read, and only then are the receivers summarised
 * from both. A failure in the record ends the work with error set; one in the summary only leaves
 * a note.
 */
#include "reportinput.h"

#include "ndi/recordaccumulator.h"
#include "ndi/recordreader.h"
#include "ndi/regularfile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <algorithm>

namespace {

// The facts of the summary beside the record; false with why it cannot be used.
bool readSummary(const QString& summaryPath, TestFacts& test, QVector<ReceiverFacts>& facts, QString* why) {
  const FileReadResult summary = readRegularFile(summaryPath, MaxSummaryFileBytes);
  if (!summary.ok()) {
    *why = summary.error;
    return false;
  }
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(summary.bytes, &parseError);
  if (!document.isObject()) {
    *why = parseError.errorString();
    return false;
  }
  return readSummaryFacts(document.object(), test, facts, why);
}

} // namespace

ReportInput readReportInput(const QString& recordPath, qint64 tolerance) {
  ReportInput input;
  input.recordName = QFileInfo(recordPath).fileName();
  const QString summaryPath = summaryPathFor(recordPath);
  // Set before the first return, so recordPath() also works on an input that failed.
  input.files = QStringList{recordPath, summaryPath};
  QFile file;
  QString why;
  if (!openRegularFile(file, recordPath, &why)) {
    input.error = QString("%1 cannot read %1: %2").arg(recordPath, why);
    return input;
  }
  RecordAccumulator record;
  RecordReader reader(&file);
  RecordSample sample;
  while (reader.next(sample)) {
    record.add(sample);
    input.lastTimeMs = std::max<qint64>(input.lastTimeMs, sample.time);
  }
  // The loop stops at the end of the rows and on a failure alike; only error() tells them apart.
  if (!reader.error().isEmpty()) {
    input.error = recordPath + " " + reader.error();
    return input;
  }

  // A summary that cannot be read leaves the record to speak for itself.
  QVector<ReceiverFacts> facts;
  if (QFileInfo::exists(summaryPath) && !readSummary(summaryPath, input.test, facts, &why)) {
    input.summaryNote = summaryPath + ": " + why;
    // Both are emptied so that nothing a failed read already stored reaches the summaries.
    input.test = TestFacts{};
    facts.clear();
  }
  // Applied after the summary, so the caller's tolerance wins, and to test and facts alike, so the
  // stated tolerance is the one judged with.
  if (tolerance >= 0) {
    input.test.tolerance = tolerance;
    for (ReceiverFacts& f : facts)
      f.tolerance = tolerance;
  }
  input.receivers = record.summaries(facts);
  return input;
}
