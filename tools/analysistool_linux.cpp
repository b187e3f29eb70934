// Linux: our own tools, beside the program (the build's bin/ folder or the
// installed one), then in the installed prefix.
#include "analysistool.h"
#include "toolstexts.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QStringList besideUsAndInstalled(const QString& name) {
  QStringList paths{QDir(QCoreApplication::applicationDirPath()).filePath(name)};
  const QString installed = QDir(QStringLiteral(TAVO_INSTALL_BINDIR)).filePath(name);
  if (!paths.contains(installed))
    paths << installed;
  return paths;
}

} // namespace

QStringList platformAnalysisToolPaths() {
  return besideUsAndInstalled(QStringLiteral("tavo-analysis"));
}

QStringList platformBenchmarkToolPaths() {
  return besideUsAndInstalled(QStringLiteral("tavo-benchmark"));
}

// Our tool flushes every line, so it needs no relay.
ToolCommand analysisCommand(const QString& tool, const QString& source, int seconds) {
  return {tool, {QStringLiteral("/source:") + source, QStringLiteral("/time:") + QString::number(seconds)}};
}

QString analysisToolMissing() {
  return ToolsTexts::analysisToolNotFound(QStringLiteral("tavo-analysis"), analysisToolPaths());
}
