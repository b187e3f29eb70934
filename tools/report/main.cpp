// tavo-report: the verdict, a table, the summary or an HTML page of a test
// record.
#include "ndi/recordreader.h"
#include "ndi/recordsummary.h"
#include "reporthtml.h"
#include "reporttext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <cstdio>

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "tavo-report: %s\n", message.toLocal8Bit().constData());
  return 1;
}

void print(const QByteArray& text) {
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("tavo-report");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Reports a Tavo test record: per receiver what was received, lost and dropped, and whether it kept "
      "the source's full rate.\nReads RECORD.json beside the record when it exists (the runtime's counters, "
      "the exact rate and the silence after the last frame); without it those are unknown.\nExit status: 0 "
      "when every receiver kept full rate, 2 when one did not, 1 on an error.");
  parser.addHelpOption();
  parser.addPositionalArgument("RECORD.csv", "the test record");
  const QCommandLineOption json("json", "Print the summary as JSON instead of the table.");
  const QCommandLineOption output(QStringList{"o", "output"}, "Write a self-contained HTML report to FILE.",
                                  "FILE");
  parser.addOption(json);
  parser.addOption(output);
  parser.process(app);
  if (parser.positionalArguments().size() != 1)
    return fail("give one record (see --help)");

  const QString recordPath = parser.positionalArguments().first();
  const RecordReadResult record = readRecordFile(recordPath);
  if (!record.ok())
    return fail(recordPath + " " + record.error);

  TestFacts test;
  QVector<ReceiverFacts> facts;
  QFile summaryFile(summaryPathFor(recordPath));
  if (summaryFile.open(QIODevice::ReadOnly)) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(summaryFile.readAll(), &error);
    if (!document.isObject())
      return fail(summaryFile.fileName() + ": " + error.errorString());
    if (document.object().value("schema").toInt() > SummarySchemaVersion)
      return fail(summaryFile.fileName() + ": a newer summary than this tavo-report reads");
    readSummaryFacts(document.object(), test, facts);
  }
  const QVector<ReceiverSummary> receivers = summariseRecord(record.samples, facts);
  const QString recordName = QFileInfo(recordPath).fileName();

  if (parser.isSet(output)) {
    QSaveFile file(parser.value(output));
    const QByteArray html = reportHtml(recordName, test, receivers, record.samples).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size() || !file.commit())
      return fail("cannot write " + file.fileName() + ": " + file.errorString());
  }
  if (parser.isSet(json))
    print(QJsonDocument(summaryJson(recordName, test, receivers)).toJson());
  else if (!parser.isSet(output))
    print(reportTable(receivers).toUtf8());
  // The exit status says whether every receiver kept full rate.
  for (const ReceiverSummary& r : receivers)
    if (!r.fullRate)
      return 2;
  return receivers.isEmpty() ? 2 : 0;
}
