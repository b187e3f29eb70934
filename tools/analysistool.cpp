#include "analysistool.h"

#include <QFile>

QStringList analysisToolPaths() {
  const QString overridden = qEnvironmentVariable("TAVO_ANALYSIS_TOOL");
  if (!overridden.isEmpty())
    return {overridden};
  return {QStringLiteral("c:\\Program Files\\NDI\\NDI 5 Analysis BETA\\x64\\NDIAnalysis.exe"),
          QStringLiteral("c:\\Program Files\\NewTek\\NDI 4 Analysis BETA\\x64\\NDIAnalysis.exe")};
}

bool analysisToolInstalled() {
  for (const QString& path : analysisToolPaths())
    if (QFile::exists(path))
      return true;
  return false;
}

QString analysisToolDownloadAddress() {
  return QStringLiteral("https://ndi.video/tools/");
}
