#pragma once

#include "ndi/recordsummary.h"

#include <QString>
#include <QVector>

// One self-contained HTML page: the verdict, the machine and test facts, the
// summary table, and per receiver its frame rate and frame lengths over time
// with the gaps marked. Inline SVG and CSS only: no script, nothing fetched.
QString reportHtml(const QString& recordName, const TestFacts& test,
                   const QVector<ReceiverSummary>& receivers, const QVector<RecordSample>& samples);
