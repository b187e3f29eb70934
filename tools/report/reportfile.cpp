/*
 * Builds the HTML page by running the record's rows through one ReceiverChart per receiver, and
 * reports a failure to open, read or write in the returned result.
 */
#include "reportfile.h"

#include "ndi/recordreader.h"
#include "reporthtml.h"

#include <QHash>

FileWriteResult writeReportPage(const ReportInput& input, const QString& path, bool replace) {
  // The charts need each receiver's figures first: a second pass over the rows.
  FileWriteResult result;
  QFile file;
  if (!openRegularFile(file, input.recordPath(), &result.error))
    return result;
  // One span for all charts, so that the same x means the same time for every receiver.
  const double span = reportSpanSeconds(input.receivers, input.lastTimeMs);
  QVector<ReceiverChart> charts;
  // Holds positions rather than pointers, since `charts` may move its elements as it grows.
  QHash<QPair<QString, int>, int> chartOf;
  for (const ReceiverSummary& r : input.receivers) {
    chartOf.insert({r.facts.sourceName, r.facts.receiverIndex}, charts.size());
    charts.append(ReceiverChart(r, span));
  }
  RecordReader reader(&file);
  RecordSample sample;
  while (reader.next(sample)) {
    const auto chart = chartOf.constFind({sample.sourceName, sample.receiverIndex});
    if (chart != chartOf.constEnd())
      charts[chart.value()].add(sample);
  }
  // Checked before writing, so a record that fails midway leaves an existing report untouched.
  if (!reader.error().isEmpty()) {
    result.error = "the record changed while it was read: " + reader.error();
    return result;
  }
  const QByteArray page = reportHtml(input.recordName, input.test, input.receivers, charts).toUtf8();
  return writeRegularFile(path, page, input.files, replace);
}

// "test.csv" gives "test.html"; the match is case-sensitive, so "test.CSV" gives "test.CSV.html".
QString reportPathFor(const QString& recordPath) {
  QString path = recordPath;
  if (path.endsWith(".csv"))
    path.chop(4);
  return path + ".html";
}
