#include "reportfile.h"

#include "reporthtml.h"

FileWriteResult writeReportPage(const ReportInput& input, const QString& path, bool replace) {
  const QByteArray page = reportHtml(input.recordName, input.test, input.receivers, input.samples).toUtf8();
  return writeRegularFile(path, page, input.files, replace);
}
