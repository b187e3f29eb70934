/*
 * Carries out the write, sync and rename steps with Win32 calls, the first two on the native
 * handle behind the file's C runtime descriptor, with GetLastError giving the reason when one
 * fails.
 */
#include "filecommit.h"

#include <QDir>
#include <QFileDevice>

#include <io.h>
#include <windows.h>

bool writeAll(QFileDevice& file, const QByteArray& data, QString* error) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
  const char* next = data.constData();
  qint64 left = data.size();
  while (left > 0) {
    DWORD written = 0;
    // WriteFile takes a 32-bit count, so a call is given at most 1 << 30 bytes: 2.5 GiB goes out
    // as 1, 1 and 0.5 GiB if each call writes all it is given.
    const DWORD chunk = DWORD(qMin<qint64>(left, 1 << 30));
    if (!WriteFile(handle, next, chunk, &written, nullptr) || written == 0) {
      *error = qt_error_string(int(GetLastError()));
      return false;
    }
    next += written;
    left -= written;
  }
  return true;
}

bool syncFileData(QFileDevice& file, QString* error) {
  if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))))
    return true;
  *error = qt_error_string(int(GetLastError()));
  return false;
}

bool replaceFile(const QString& from, const QString& to, QString* error) {
  if (MoveFileExW(QDir::toNativeSeparators(from).toStdWString().c_str(),
                  QDir::toNativeSeparators(to).toStdWString().c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  *error = qt_error_string(int(GetLastError()));
  return false;
}
