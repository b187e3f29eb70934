#pragma once

#include "ndi/regularfile.h"
#include "reportinput.h"

#include <QString>

// Writes the HTML page of input to path (writeRegularFile): never over the
// record or its summary, never into a FIFO, a device or through a symbolic
// link, and over an existing page only when replace. tavo-report -o writes
// through here, and so should any other front end that writes a page.
FileWriteResult writeReportPage(const ReportInput& input, const QString& path, bool replace);
