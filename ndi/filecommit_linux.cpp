/*
 * Carries out the write, sync and rename steps with POSIX calls, the first two on the file's raw
 * descriptor and so past any buffer QFileDevice keeps, with errno giving the reason when one
 * fails.
 */
#include "filecommit.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

bool writeAll(QFileDevice& file, const QByteArray& data, QString* error) {
  const char* next = data.constData();
  qint64 left = data.size();
  while (left > 0) {
    const ssize_t written = ::write(file.handle(), next, static_cast<size_t>(left));
    if (written < 0 && errno == EINTR)
      continue;
    // A return of 0 is no error to the system and sets no errno, so EIO stands in as the reason;
    // counted as progress it could loop for ever.
    if (written <= 0) {
      *error = qt_error_string(written < 0 ? errno : EIO);
      return false;
    }
    next += written;
    left -= written;
  }
  return true;
}

bool syncFileData(QFileDevice& file, QString* error) {
  if (::fdatasync(file.handle()) == 0)
    return true;
  *error = qt_error_string(errno);
  return false;
}

bool replaceFile(const QString& from, const QString& to, QString* error) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
    return true;
  *error = qt_error_string(errno);
  return false;
}
