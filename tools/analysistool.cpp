/*
 * Finds the two tools: an environment variable replaces the platform's list with its single path,
 * and the first path that is a file wins. Nothing is cached, so each lookup reads the environment
 * and the disk again.
 */
#include "analysistool.h"

#include <QFileInfo>

namespace {

QString firstExisting(const QStringList& paths) {
  for (const QString& path : paths)
    if (QFileInfo(path).isFile())
      return path;
  return QString();
}

QStringList overriddenOr(const char* variable, QStringList (*platform)()) {
  const QString overridden = qEnvironmentVariable(variable);
  // A variable set to an empty text counts as unset.
  return overridden.isEmpty() ? platform() : QStringList{overridden};
}

} // namespace

// The platform's candidates, from analysistool_<platform>.cpp.
QStringList platformAnalysisToolPaths();
QStringList platformBenchmarkToolPaths();

QStringList analysisToolPaths() {
  return overriddenOr("TAVO_ANALYSIS_TOOL", platformAnalysisToolPaths);
}

QString analysisToolPath() {
  return firstExisting(analysisToolPaths());
}

bool analysisToolInstalled() {
  return !analysisToolPath().isEmpty();
}

QStringList benchmarkToolPaths() {
  return overriddenOr("TAVO_BENCHMARK_TOOL", platformBenchmarkToolPaths);
}

QString benchmarkToolPath() {
  return firstExisting(benchmarkToolPaths());
}
