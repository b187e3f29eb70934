#pragma once

#include <QString>

// Texts the window sets at run time (the form holds the static ones).
namespace WindowTexts {
inline QString findingSources() {
  return QStringLiteral("FINDING SOURCES...");
}
inline QString ndiSources() {
  return QStringLiteral("NDI SOURCES");
}
inline QString multiple() {
  return QStringLiteral("  MULTIPLE");
}
inline QString test() {
  return QStringLiteral("TEST");
}
inline QString stop() {
  return QStringLiteral("STOP");
}
inline QString fail() {
  return QStringLiteral("FAIL");
}
inline QString ok() {
  return QStringLiteral("OK");
}
inline QString error() {
  return QStringLiteral("Error");
}
inline QString cannotInitialize() {
  return QStringLiteral("Can not initialize NDI Lib");
}
inline QString cannotCreateFinder() {
  return QStringLiteral("Can not create NDI finder");
}
inline QString installAnalysisTool() {
  return QStringLiteral("Please install NewTek NDI Analysis tool from ");
}
} // namespace WindowTexts
