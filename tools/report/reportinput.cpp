#include "reportinput.h"

#include "ndi/regularfile.h"

#include <QFileInfo>
#include <QJsonDocument>

ReportInput readReportInput(const QString& recordPath) {
  ReportInput input;
  input.recordName = QFileInfo(recordPath).fileName();
  const QString summaryPath = summaryPathFor(recordPath);
  input.files = QStringList{recordPath, summaryPath};
  const RecordReadResult record = readRecordFile(recordPath);
  if (!record.ok()) {
    input.error = recordPath + " " + record.error;
    return input;
  }
  input.samples = record.samples;

  QVector<ReceiverFacts> facts;
  if (QFileInfo::exists(summaryPath)) {
    const FileReadResult summary = readRegularFile(summaryPath, MaxSummaryFileBytes);
    if (!summary.ok()) {
      input.error = QString("cannot read %1: %2").arg(summaryPath, summary.error);
      return input;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(summary.bytes, &parseError);
    QString why;
    if (!document.isObject())
      why = parseError.errorString();
    else if (document.object().value("schema").toInt() > SummarySchemaVersion)
      why = "a newer summary than this tavo-report reads";
    else
      readSummaryFacts(document.object(), input.test, facts, &why);
    if (!why.isEmpty()) {
      input.error = summaryPath + ": " + why;
      return input;
    }
  }
  input.receivers = summariseRecord(input.samples, facts);
  return input;
}
