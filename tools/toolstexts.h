/*
 * Inline functions that each build one message or label, with the changing parts passed in, so
 * that the wording stays in one place. exitStatus, crashed and exitedNormally give fragments
 * without a capital or full stop, which read on after the colon in endedEarly.
 */
#pragma once

#include <QString>
#include <QStringList>

// Texts of the analysis and benchmark tools that the user sees.
namespace ToolsTexts {
// Both strings go into one arg call, so a %1 or %2 inside the program's name is left alone.
inline QString cannotStart(const QString& program, const QString& why) {
  return QStringLiteral("The analysis tool %1 could not be started: %2").arg(program, why);
}
inline QString endedEarly(const QString& why) {
  return QStringLiteral("The analysis tool ended before the measurement was over: %1").arg(why);
}
inline QString exitStatus(int status) {
  return QStringLiteral("exit status %1").arg(status);
}
inline QString overran(int given, int over) {
  // The sentence names the overrun first, so the arguments are filled in reverse: given 60 and
  // over 5 read as 5 seconds after the 60 seconds.
  return QStringLiteral("The analysis tool was still running %1 seconds after the %2 seconds it was given, "
                        "and was stopped.")
      .arg(over)
      .arg(given);
}
inline QString crashed() {
  return QStringLiteral("it crashed");
}
inline QString analysis() {
  return QStringLiteral("ANALYSIS");
}
inline QString installAnalysisTool(const QString& address) {
  return QStringLiteral("Please install NewTek NDI Analysis tool from ") + address;
}
inline QString analysisToolNotFound(const QString& tool, const QStringList& places) {
  return QStringLiteral("The analysis tool %1 was not found. It was looked for at: %2.")
      .arg(tool, places.join(", "));
}
inline QString noSample(int seconds) {
  return QStringLiteral("The analysis tool delivered no measurement within %1 seconds.").arg(seconds);
}
inline QString exitedNormally() {
  return QStringLiteral("it ended without an error");
}
inline QString cores(int count) {
  return QStringLiteral("%1 Cores").arg(count);
}
inline QString streams(int count) {
  return QStringLiteral("%1 Streams of 1080p").arg(count);
}
} // namespace ToolsTexts
