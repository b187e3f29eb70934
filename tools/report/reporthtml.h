#pragma once

#include "ndi/recordsummary.h"
#include "reportchart.h"

#include <QString>
#include <QVector>

// One self-contained HTML page: the verdict, the machine and test facts, the
// summary table, and per receiver its frame rate and frame lengths over time
// with the gaps marked (charts, one per receiver in the same order). Inline
// SVG and CSS only: no script, nothing fetched.
QString reportHtml(const QString& recordName, const TestFacts& test,
                   const QVector<ReceiverSummary>& receivers, const QVector<ReceiverChart>& charts);

// The charts' time axis: the last row's time or the latest end of a span
// judged, whichever is later; at least a second.
double reportSpanSeconds(const QVector<ReceiverSummary>& receivers, qint64 lastTimeMs);
