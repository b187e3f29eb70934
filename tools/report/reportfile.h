#pragma once

#include "ndi/regularfile.h"
#include "reportinput.h"

#include <QString>

// Writes the HTML page of input to path (writeRegularFile): never over the
// record or its summary, never into a FIFO, a device or through a symbolic
// link, and over an existing page only when replace. The record is read once
// more, for the charts. tavo-report -o and the window's OPEN REPORT write
// through here.
FileWriteResult writeReportPage(const ReportInput& input, const QString& path, bool replace);

// The page the window writes beside a record: the same name with .html.
QString reportPathFor(const QString& recordPath);
