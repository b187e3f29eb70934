/*
 * Turns the argument list into one action with its parameters. The checks run in order of
 * precedence and return at the first match, so test parameters are read only for a test. Ranges
 * are not checked here.
 */
#include "commandline.h"

namespace {

// The argument after the first occurrence of option, if there is one.
bool valueAfter(const QStringList& arguments, const QString& option, QString* value) {
  const int at = arguments.indexOf(option);
  // An option in last place has no value and counts as not given.
  if (at < 0 || at >= arguments.size() - 1)
    return false;
  *value = arguments.at(at + 1);
  return true;
}

int numberAfter(const QStringList& arguments, const QString& option) {
  QString text;
  // Without a value the default 1 applies, while "-time abc" gives 0.
  if (!valueAfter(arguments, option, &text))
    return 1;
  return text.toInt(); // 0 when not a decimal number
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
  CommandLine line;
  if (arguments.contains("-help")) {
    line.action = CommandLine::Help;
    return line;
  }
  if (arguments.contains("-findsources")) {
    line.action = CommandLine::FindSources;
    return line;
  }
  if (!arguments.contains("-test"))
    return line;
  line.action = CommandLine::Test;
  valueAfter(arguments, "-test", &line.sourceName);
  line.minutes = numberAfter(arguments, "-time");
  line.receivers = numberAfter(arguments, "-receivers");
  return line;
}
