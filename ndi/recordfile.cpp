#include "recordfile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

QString recordFilePath;

QString recordFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Korvane/Tavo";
}

QString recordFileName(const QDateTime& time, int suffix) {
  QString name = "tavo_" + time.toString("yyyy_MM_dd_HHmmss");
  if (suffix > 1)
    name += "_" + QString::number(suffix);
  return name + ".csv";
}

bool createRecordFile() {
  const QDateTime now = QDateTime::currentDateTime();
  const QString folder = recordFolder();
  if (!QDir(folder).exists())
    QDir().mkpath(folder);
  // Never replace an earlier record, even one from the same second.
  int suffix = 1;
  QString path = folder + "/" + recordFileName(now, suffix);
  while (QFile::exists(path))
    path = folder + "/" + recordFileName(now, ++suffix);
  recordFilePath = path;
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) {
    recordFilePath.clear();
    return false;
  }
  file.close();
  return true;
}

bool appendRecordLine(const QString& line) {
  if (recordFilePath.isEmpty() || !QFile::exists(recordFilePath))
    return false;
  QFile file(recordFilePath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    return false;
  QTextStream out(&file);
  out.setCodec("UTF-8"); // whatever the locale says
  out << line << '\n';
  out.flush();
  const bool ok = out.status() == QTextStream::Ok;
  file.close();
  return ok;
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
  if (!text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
    return text;
  QString quoted = text;
  quoted.replace('"', "\"\"");
  return '"' + quoted + '"';
}
