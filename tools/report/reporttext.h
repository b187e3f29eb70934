#pragma once

#include "ndi/recordsummary.h"

#include <QString>
#include <QVector>

// The report printed on the console: one table row per receiver, then the
// verdict.
QString reportTable(const QVector<ReceiverSummary>& receivers);
