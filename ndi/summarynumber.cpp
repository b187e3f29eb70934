/*
 * Checks a JSON number against a whole-number range while it is still a double, and casts it only
 * once it passes.
 */
#include "summarynumber.h"

#include <cmath>

bool summaryNumber(const QJsonValue& value, const QString& name, qint64* out, QString* why, qint64 minimum,
                   qint64 maximum) {
  if (value.isNull() || value.isUndefined())
    return true;
  const double number = value.toDouble();
  if (value.isDouble() && number >= double(minimum) && number <= double(maximum) &&
      number == std::floor(number)) {
    *out = static_cast<qint64>(number);
    return true;
  }
  *why = QString("\"%1\" %2 is outside what a test can produce")
             .arg(name, value.isDouble() ? QString::number(number, 'g', 12) : "(not a number)");
  return false;
}
