/*
 * Turns single lines of tool output into a time stamp, a rate or three receive times, and keeps no
 * state between calls. The two figure parsers write their output parameters after the last check,
 * so a caller's values survive a false return.
 */
#include "analysisoutput.h"

#include <QStringList>

#include <cmath>

QTime parseTime(const QString& line) {
  const QStringList parts = line.split(QLatin1Char(' '));
  if (parts.size() < 2)
    return QTime();
  return QTime::fromString(parts.first(), QStringLiteral("hh:mm:ss.zzz:"));
}

bool parseDataRate(const QString& line, double* rate) {
  if (!line.contains(QLatin1String("Video data rate (MBps)")))
    return false;
  const int at = line.indexOf(QLatin1String("Avg="));
  if (at < 0)
    return false;
  const double value = line.mid(at + 4).trimmed().toDouble();
  if (!std::isfinite(value) || value <= 0)
    return false;
  *rate = value;
  return true;
}

int sampleTimeMs(const QTime& start, const QTime& sample) {
  constexpr int kDayMs = 24 * 3600 * 1000;
  const int from = start.isValid() ? start.msecsSinceStartOfDay() : 0;
  const int to = sample.isValid() ? sample.msecsSinceStartOfDay() : 0;
  // From 23:59:59.000 to 00:00:01.000: 1000 - 86399000 + 86400000 = 2000 ms.
  return to >= from ? to - from : to - from + kDayMs;
}

namespace {

// Cuts at the blank before dropping the key: "Min=10.1 Max=20.2" gives "Min=10.1", then 10.1. The
// caller checks first that the key is there.
double valueAfter(const QString& line, const QString& key) {
  return line.mid(line.indexOf(key)).split(QLatin1Char(' ')).first().mid(key.size()).toDouble();
}

} // namespace

bool parseVideoRecv(const QString& line, double* min, double* max, double* avg) {
  const QString keyMin = QStringLiteral("Min="), keyMax = QStringLiteral("Max="),
                keyAvg = QStringLiteral("Avg=");
  if (!line.contains(QLatin1String("Video recv (mS)")))
    return false;
  if (!line.contains(keyAvg) || !line.contains(keyMin) || !line.contains(keyMax))
    return false;
  const double a = valueAfter(line, keyAvg), x = valueAfter(line, keyMax), n = valueAfter(line, keyMin);
  if (!std::isfinite(a) || !std::isfinite(x) || !std::isfinite(n))
    return false;
  *avg = a;
  *max = x;
  *min = n;
  return true;
}
