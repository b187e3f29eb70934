/*
 * Turns an environment variable into a length in ms, with 60000 for unset, unparsable, zero or
 * negative values.
 */
#include "testminute.h"

#include <QString>
#include <QtGlobal>

int testMinuteMs() {
  static const int ms = [] {
    bool ok = false;
    const int value = qEnvironmentVariable("TAVO_TEST_MINUTE_MS").toInt(&ok);
    return ok && value > 0 ? value : 60000;
  }();
  return ms;
}
