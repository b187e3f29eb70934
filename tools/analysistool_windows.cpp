// Windows: the vendor's analysis tool (NDI 5, then NDI 4), then ours beside
// the program; the vendor's benchmark by the executable search path, then
// ours. The vendor's tool runs under our relay (relay/tavo-relay_windows.cpp),
// started like any program with an argument list, which passes the tool's
// output on while it runs.
#include "analysistool.h"
#include "toolstexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

QString besideUs(const QString& name) {
  return QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath(name));
}

const QStringList vendorAnalysisTools{
    QStringLiteral("c:\\Program Files\\NDI\\NDI 5 Analysis BETA\\x64\\NDIAnalysis.exe"),
    QStringLiteral("c:\\Program Files\\NewTek\\NDI 4 Analysis BETA\\x64\\NDIAnalysis.exe")};

} // namespace

QStringList platformAnalysisToolPaths() {
  return vendorAnalysisTools + QStringList{besideUs(QStringLiteral("tavo-analysis.exe"))};
}

QStringList platformBenchmarkToolPaths() {
  QStringList paths;
  const QString vendor = QStandardPaths::findExecutable(QStringLiteral("NDI Benchmark"));
  if (!vendor.isEmpty())
    paths << vendor;
  return paths << besideUs(QStringLiteral("tavo-benchmark.exe"));
}

ToolCommand analysisCommand(const QString& tool, const QString& source, int seconds) {
  const QStringList toolArguments{QStringLiteral("/source:") + source,
                                  QStringLiteral("/time:") + QString::number(seconds)};
  if (!vendorAnalysisTools.contains(tool, Qt::CaseInsensitive))
    return {tool, toolArguments};
  return {besideUs(QStringLiteral("tavo-relay.exe")), QStringList{tool} + toolArguments};
}

QString analysisToolMissing() {
  return ToolsTexts::installAnalysisTool(QStringLiteral("https://ndi.video/tools/"));
}
