/*
 * Takes a test's rows to disk as CSV and writes a summary beside a record. Rows go first into a
 * recording file that open() creates, append() extends and complete() syncs, closes and renames;
 * the calls must come in that order, as the last two return false while no file is open. The first
 * failure is kept and turns away later rows and completion. The row and field formatters at the
 * end define the text that the reader must be able to take back.
 */
#include "recordfile.h"

#include "filecommit.h"
#include "regularfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <functional>

namespace {

const char* const NoDocumentsFolder =
    "No documents folder is known (no home folder is set), so the record was not written.";
const char* const FolderNotCreated = "The record folder %1 could not be created.";
const char* const NotWritten = "The record could not be written in %1: %2.";

// Relies on recordFileName ending in the four characters .csv: x_2.csv becomes x_2.recording.csv,
// so the suffix stays in front of the new ending.
QString recordingName(const QDateTime& start, int suffix) {
  QString name = recordFileName(start, suffix);
  name.chop(4);
  return name + ".recording.csv";
}

// Opens the first free name that `name` gives for suffix 1, 2, … by creating
// it exclusively, so that tests at the same moment never share a file.
bool openFirstFree(QFile& file, const QString& folder, const std::function<QString(int)>& name,
                   QString* reason) {
  for (int suffix = 1;; ++suffix) {
    file.setFileName(folder + "/" + name(suffix));
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
      return true;
    // A file that exists only means the name is taken, so the next suffix is tried. If none
    // exists, the open failed for another reason, such as a folder without write permission, and
    // trying further suffixes would never end.
    if (!QFile::exists(file.fileName())) {
      *reason = file.errorString();
      return false;
    }
  }
}

} // namespace

bool RecordingFile::fail(const QString& reason) {
  if (failure.isEmpty())
    failure = QString(NotWritten).arg(QDir::toNativeSeparators(folder), reason);
  return false;
}

bool RecordingFile::open(const QDateTime& start, const QString& inFolder) {
  folder = inFolder;
  // makeRecordFolder fills in the default folder and puts a whole sentence into failure itself;
  // fail() would wrap that sentence in a second one.
  if (!makeRecordFolder(&folder, &failure))
    return false;
  QString reason;
  if (!openFirstFree(
          file, folder, [&](int suffix) { return recordingName(start, suffix); }, &reason))
    return fail(reason);
  if (append(recordHeader().toUtf8() + '\n'))
    return true;
  // Not even the header: nothing to keep.
  file.close();
  file.remove();
  return false;
}

bool RecordingFile::append(const QByteArray& rows) {
  if (failed() || !file.isOpen())
    return false;
  QString reason;
  return writeAll(file, rows, &reason) || fail(reason);
}

bool RecordingFile::complete() {
  if (failed() || !file.isOpen())
    return false;
  QString reason;
  // Synced before the rename, so that the record's name does not come to stand for rows that are
  // still only in the system's cache.
  if (!syncFileData(file, &reason))
    return fail(reason);
  file.close();
  // The record takes the name of the moment it is made; the name is taken
  // first, then the recording renamed over it.
  QFile record;
  const QDateTime now = QDateTime::currentDateTime();
  // Creating an empty file reserves the name: two tests ending in the same second get different
  // suffixes, and the rename below replaces only this test's own empty file.
  if (!openFirstFree(
          record, folder, [&](int suffix) { return recordFileName(now, suffix); }, &reason))
    return fail(reason);
  record.close();
  if (!replaceFile(file.fileName(), record.fileName(), &reason)) {
    // Takes the empty placeholder away, so that no record without a header is left behind; the
    // rows remain in the recording file.
    QFile::remove(record.fileName());
    return fail(reason);
  }
  file.setFileName(record.fileName());
  return true;
}

bool writeSummaryBeside(const QString& recordPath, const TestFacts& test,
                        const QVector<ReceiverSummary>& receivers, QString* error) {
  const QString path = summaryPathFor(recordPath);
  const QJsonObject json = summaryJson(QFileInfo(recordPath).fileName(), test, receivers);
  const FileWriteResult written = writeRegularFile(path, QJsonDocument(json).toJson(), {recordPath}, true);
  if (!written.ok())
    *error = QString("The summary %1 could not be written: %2.")
                 .arg(QDir::toNativeSeparators(path), written.error);
  return written.ok();
}

bool makeRecordFolder(QString* folder, QString* error) {
  if (folder->isEmpty())
    *folder = recordFolder();
  if (folder->isEmpty()) {
    *error = NoDocumentsFolder;
    return false;
  }
  if (!QDir().mkpath(*folder)) {
    *error = QString(FolderNotCreated).arg(QDir::toNativeSeparators(*folder));
    return false;
  }
  return true;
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
  RecordSample sample{sourceName, width, height, defaultFPS, time, indexNum + 1, fps, ping};
  return QString::fromUtf8(recordRow(sample));
}

QByteArray recordRow(RecordSample& sample) {
  const QString defaultFps = QString::number(sample.defaultFPS, 'g', 6);
  const QString fps = QString::number(sample.fps, 'g', 6);
  // The sample takes the written values back: 59.94005994 is written as 59.9401 and the sample
  // then holds 59.9401, so a summary from memory and one from the file start from the same
  // numbers.
  sample.defaultFPS = defaultFps.toDouble();
  sample.fps = fps.toDouble();
  QByteArray row = csvField(sample.sourceName).toUtf8();
  row += ',';
  row += QByteArray::number(sample.width);
  row += ',';
  row += QByteArray::number(sample.height);
  row += ',';
  row += defaultFps.toLatin1();
  row += ',';
  row += QByteArray::number(sample.time);
  row += ',';
  row += QByteArray::number(sample.receiverIndex);
  row += ',';
  row += fps.toLatin1();
  row += ',';
  row += QByteArray::number(sample.frameLength);
  return row;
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
  // For a formula the apostrophe goes inside the quotes, where the reader looks for it and takes
  // it off: =A1 is written as "'=A1".
  return '"' + QString(formula ? "'" : "") + quoted + '"';
}
