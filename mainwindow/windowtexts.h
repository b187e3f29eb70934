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
// No runtime to find or receive sources with; %1 the loader's reason (the
// runtime's report).
inline QString noRuntime(const QString& reason) {
  return QStringLiteral("No NDI runtime could be loaded, so NDI sources can be neither found nor tested. "
                        "Reason: %1")
      .arg(reason);
}
inline QString noRuntimePlaceholder() {
  return QStringLiteral("No NDI runtime could be loaded");
}
inline QString cannotCreateFinder() {
  return QStringLiteral("Can not create NDI finder");
}
// A nominal frame rate, exact to three decimals: "59.94fps", "25fps".
inline QString rate(double fps) {
  QString digits = QString::number(fps, 'f', 3);
  while (digits.endsWith(QLatin1Char('0')))
    digits.chop(1);
  if (digits.endsWith(QLatin1Char('.')))
    digits.chop(1);
  return digits + QStringLiteral("fps");
}
// A sample's rate and frame length in the status table and over the charts.
inline QString sampleRate(double fps) {
  return QString::number(fps, 'g', 6) + QStringLiteral("fps");
}
inline QString sampleLength(int ms) {
  return QString::number(ms) + QStringLiteral("ms");
}
// A figure with the receiver it belongs to (series from 0).
inline QString ofReceiver(const QString& figure, int series) {
  return QStringLiteral("%1 (receiver %2)").arg(figure).arg(series + 1);
}
inline QString none() {
  return QStringLiteral("NONE");
}
// MULTIPLE refuses more checked sources than the charts hold: %1 the bound,
// %2 the number checked.
inline QString tooManySources() {
  return QStringLiteral("The charts show at most %1 sources at once; %2 are checked. Uncheck some and "
                        "press TEST again.");
}
// Where the record of the last test went (%1 its path).
inline QString recordWritten() {
  return QStringLiteral("Record written to %1");
}
// The result strip: the test's record (%1), or why there is none (%1).
inline QString resultRecord() {
  return QStringLiteral("Record: %1");
}
inline QString resultNoRecord() {
  return QStringLiteral("Record not written: %1");
}
inline QString openReport() {
  return QStringLiteral("OPEN REPORT");
}
inline QString writingReport() {
  return QStringLiteral("WRITING REPORT...");
}
inline QString reportNotWritten() {
  return QStringLiteral("The report could not be written: %1");
}
inline QString recordNotWritten() {
  return QStringLiteral("RECORD NOT WRITTEN");
}
// %1: the recording file holding the rows measured.
inline QString rowsKeptIn() {
  return QStringLiteral("The rows measured so far are in %1.");
}
// A test cannot start when its record cannot be made.
inline QString noRecordFolder() {
  return QStringLiteral("NO RECORD FOLDER");
}
// Too little room for the record, asked before a test starts.
inline QString lowDiskSpace() {
  return QStringLiteral("LOW DISK SPACE");
}
inline QString testAnyway() {
  return QStringLiteral("TEST ANYWAY");
}
inline QString testNotStarted() {
  return QStringLiteral("The test did not start.");
}
// An empty source list after a search: LAN discovery is off by default.
inline QString noSourcePlaceholder() {
  return QStringLiteral("No sources found: see TAVO_NDI_MULTICAST, TAVO_NDI_DISCOVERY");
}
inline QString noSourceHint() {
  return QStringLiteral("No NDI source was found. Sources on other machines are found with LAN discovery "
                        "(start Tavo with TAVO_NDI_MULTICAST=1) or through a discovery server "
                        "(TAVO_NDI_DISCOVERY=host[:port]).");
}
} // namespace WindowTexts

// The data file (ndiwindow_datafile.cpp).
namespace WindowTexts {
inline QString revisionMode() {
  return QStringLiteral("REVISION MODE");
}
inline QString revisionModeActivated() {
  return QStringLiteral("YOU HAVE ACTIVATED THE REVISION MODE");
}
inline QString selectReport() {
  return QStringLiteral("Select a Tavo Report to visualize the graphs in Tavo.");
}
inline QString loadFile() {
  return QStringLiteral("LOAD FILE");
}
inline QString dataFileNotWritten(const QString& reason) {
  return QStringLiteral("The data file could not be written: %1").arg(reason);
}
inline QString dataFileNotRead(const QString& reason) {
  return QStringLiteral("The data file could not be read: %1").arg(reason);
}
inline QString dataFileDamaged(const QString& fault, bool partly) {
  return QStringLiteral("The data file is damaged: %1. %2")
      .arg(fault, partly ? QStringLiteral("The charts read before it are shown.")
                         : QStringLiteral("Nothing was loaded."));
}
inline QString analysisUnavailable() {
  return QStringLiteral("This file holds an ANALYSIS test, which cannot be shown now. Nothing was loaded.");
}
} // namespace WindowTexts
