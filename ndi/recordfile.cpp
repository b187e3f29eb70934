#include "recordfile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const char* const NoDocumentsFolder =
    "No documents folder is known (no home folder is set), so the record was not written.";
const char* const FolderNotCreated = "The record folder %1 could not be created.";
const char* const NotWritten = "The record could not be written in %1: %2.";

// Takes the first free name of this second by creating it empty and
// exclusively, so that tests ending at the same moment never share a file.
bool reserveName(const QString& folder, const QDateTime& time, QString* path, QString* error) {
  for (int suffix = 1;; ++suffix) {
    *path = folder + "/" + recordFileName(time, suffix);
    QFile file(*path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
      return true;
    if (!QFile::exists(*path)) {
      *error = file.errorString();
      return false;
    }
  }
}

} // namespace

RecordWriteResult writeRecord(const QString& header, const QStringList& rows, const QString& inFolder) {
  RecordWriteResult result;
  const QString folder = inFolder.isEmpty() ? recordFolder() : inFolder;
  if (folder.isEmpty()) {
    result.error = NoDocumentsFolder;
    return result;
  }
  if (!QDir().mkpath(folder)) {
    result.error = QString(FolderNotCreated).arg(QDir::toNativeSeparators(folder));
    return result;
  }
  QString path, reason;
  if (!reserveName(folder, QDateTime::currentDateTime(), &path, &reason)) {
    result.error = QString(NotWritten).arg(QDir::toNativeSeparators(folder), reason);
    return result;
  }

  // The content goes to a temporary file beside the reserved name and
  // replaces it only when complete, so that a full disk leaves no cut-short
  // record behind.
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly);
  QByteArray text = header.toUtf8() + '\n';
  for (const QString& row : rows) {
    text += row.toUtf8();
    text += '\n';
    if (text.size() >= (1 << 20)) { // keep the buffer small for long tests
      written = written && file.write(text) == text.size();
      text.clear();
    }
  }
  written = written && file.write(text) == text.size() && file.commit();
  if (!written) {
    result.error = QString(NotWritten).arg(QDir::toNativeSeparators(folder), file.errorString());
    file.cancelWriting();
    QFile::remove(path);
    return result;
  }
  result.path = path;
  return result;
}

QString recordFolder() {
  // Without a home folder the toolkit names one at the filesystem's root.
  if (QDir::homePath() == QDir::rootPath())
    return QString();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty())
    return QString();
  return documents + "/Korvane/Tavo";
}

QString recordFileName(const QDateTime& time, int suffix) {
  QString name = "tavo_" + time.toString("yyyy_MM_dd_HHmmss");
  if (suffix > 1)
    name += "_" + QString::number(suffix);
  return name + ".csv";
}

QString recordHeader() {
  return "NDI Source Name, Frame Width, Frame Height, Default FPS, Time(ms), Receiver Index, Received FPS, "
         "Received Frame Length";
}

QString recordRow(const QString& sourceName, int width, int height, double defaultFPS, int time, int indexNum,
                  double fps, int ping) {
  return QStringList{csvField(sourceName),         QString::number(width),
                     QString::number(height),      QString::number(defaultFPS, 'g', 6),
                     QString::number(time),        QString::number(indexNum + 1),
                     QString::number(fps, 'g', 6), QString::number(ping)}
      .join(',');
}

QString csvField(const QString& text) {
  // Source names come from the network: one that a spreadsheet would take for
  // a formula is kept as text.
  static const QString FormulaStarts = QStringLiteral("=+-@\t\r");
  const bool formula = !text.isEmpty() && FormulaStarts.contains(text.at(0));
  if (!formula && !text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
    return text;
  QString quoted = text;
  quoted.replace('"', "\"\"");
  return '"' + QString(formula ? "'" : "") + quoted + '"';
}
