#pragma once

#include <QString>

// Texts of the analysis and benchmark tools that the user sees.
namespace ToolsTexts {
inline QString cannotStart(const QString& program, const QString& why) {
  return QStringLiteral("The analysis tool %1 could not be started: %2").arg(program, why);
}
inline QString endedEarly(const QString& why) {
  return QStringLiteral("The analysis tool ended before the measurement was over: %1").arg(why);
}
inline QString exitStatus(int status) {
  return QStringLiteral("exit status %1").arg(status);
}
inline QString crashed() {
  return QStringLiteral("it crashed");
}
inline QString analysis() {
  return QStringLiteral("ANALYSIS");
}
inline QString noAnalysisTool() {
  return QStringLiteral("No analysis tool is installed.");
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
