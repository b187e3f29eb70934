/*
 * Reads the benchmark tool's complete output line by line, strips the fixed text around each of
 * the two figures and converts what is left, and picks a bar colour for the stream count.
 */
#include "benchmarkoutput.h"

#include <QTextStream>

BenchmarkFigures parseBenchmarkOutput(const QByteArray& output) {
  BenchmarkFigures figures;
  QTextStream stream(output);
  for (QString line = stream.readLine(); !line.isNull(); line = stream.readLine()) {
    if (line.isEmpty())
      continue;
    line = line.trimmed();
    if (line.startsWith(QLatin1String("Preparing : "))) {
      QString rest = line;
      rest.remove(QStringLiteral("Preparing : ")).remove(QStringLiteral(" CPU cores detected."));
      bool ok = false;
      // The whole rest must be a number: "16" converts, while wording that was not stripped makes
      // it fail and the figure 0.
      const int cores = rest.toInt(&ok, 10);
      figures.cores = ok ? cores : 0;
    } else if (line.indexOf(QLatin1String("Results : ")) > 0) {
      QString rest = line;
      rest.remove(QStringLiteral("**** Results : ")).remove(QStringLiteral(" Streams of 1080p ****"));
      bool ok = false;
      const float streams = rest.toFloat(&ok);
      figures.streams = ok ? double(streams) : 0.0;
    }
  }
  return figures;
}

QString streamBarColour(int streams) {
  if (streams > 50)
    return QStringLiteral("#10ff10");
  if (streams >= 26)
    return QStringLiteral("#ff8810");
  return QStringLiteral("#ff1010");
}
