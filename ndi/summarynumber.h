#pragma once

#include <QJsonValue>
#include <QString>
#include <QtGlobal>

// A count, time (frames, ms) or index read from a summary file: null or
// absent for unknown, which leaves *out as it is; else a whole number from
// minimum to maximum (10^12 is far beyond any test), checked before it is
// cast. False, with why naming it, for anything else (1e308 frames).
bool summaryNumber(const QJsonValue& value, const QString& name, qint64* out, QString* why,
                   qint64 minimum = 0, qint64 maximum = 1000000000000);
