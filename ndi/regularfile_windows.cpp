// Windows: CreateFileW and GetFileType on what was opened (a pipe, a console
// or a device is not a disk file); writes through a temporary file moved
// over the target with MoveFileExW, which replaces only when asked to.
#include "regularfile.h"

#include <QDir>
#include <QRandomGenerator>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

QString systemReason(DWORD error) {
  return qt_error_string(int(error));
}

// The wide-character calls get backslashes: "C:/records/a.csv" becomes "C:\records\a.csv".
std::wstring nativePath(const QString& path) {
  return QDir::toNativeSeparators(path).toStdWString();
}

QString tooLarge(qint64 maxBytes) {
  // A limit of 2097152 reads "2 MiB", while 2097153 is given in bytes because it is no whole
  // number of mebibytes.
  const QString size = maxBytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(maxBytes / (1024 * 1024))
                                                     : QStringLiteral("%1 bytes").arg(maxBytes);
  return QStringLiteral("it holds more than %1").arg(size);
}

// What the open handle is: empty for a disk file, else why it is refused.
QString notRegular(HANDLE file) {
  if (GetFileType(file) != FILE_TYPE_DISK)
    return QStringLiteral("it is not a regular file (a pipe or a device)");
  // A folder's handle also has the disk type, so only its attributes tell it from a file.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return QStringLiteral("it is not a regular file (a folder)");
  return QString();
}

// Compares volume serial number and file index, which stay the same under another spelling or a
// hard link. Links in the other path are followed, since it is opened without the reparse point
// flag. Asking for no access and sharing everything lets the file be identified while others use
// it.
bool sameFile(HANDLE a, const QString& other) {
  const HANDLE b =
      CreateFileW(nativePath(other).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // An input that cannot be opened counts as a different file.
  if (b == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  const bool same = GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
                    x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
                    x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
  CloseHandle(b);
  return same;
}

} // namespace

FileReadResult readRegularFile(const QString& path, qint64 maxBytes) {
  FileReadResult result;
  // Others may read and write the file meanwhile, but without delete sharing it cannot be deleted
  // or renamed until the handle is closed.
  const HANDLE file = CreateFileW(nativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    result.error = systemReason(GetLastError());
    return result;
  }
  // A refusal is stored as the error, which keeps the loop below from starting. Every path from
  // here on then passes the one CloseHandle.
  result.error = notRegular(file);
  char chunk[64 * 1024];
  while (result.ok()) {
    DWORD n = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr)) {
      result.error = systemReason(GetLastError());
      break;
    }
    // A successful read of zero bytes is the end of the file.
    if (n == 0)
      break;
    // Tested before appending: with a limit of 65536, a first full chunk fits exactly and one more
    // byte is refused.
    if (result.bytes.size() + qint64(n) > maxBytes) {
      result.error = tooLarge(maxBytes);
      break;
    }
    result.bytes.append(chunk, int(n));
  }
  CloseHandle(file);
  if (!result.ok())
    result.bytes.clear();
  return result;
}

// The file changes owner twice: a Windows handle first, then a C runtime descriptor that owns the
// handle, then the QFile. Each failure closes only the current owner, since closing the descriptor
// also closes the handle beneath it.
bool openRegularFile(QFile& file, const QString& path, QString* error) {
  const HANDLE handle =
      CreateFileW(nativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = systemReason(GetLastError());
    return false;
  }
  *error = notRegular(handle);
  // Binary mode keeps the C runtime from translating line ends and from taking Ctrl-Z as the end
  // of the file.
  const int fd = error->isEmpty() ? _open_osfhandle(intptr_t(handle), _O_RDONLY | _O_BINARY) : -1;
  if (fd < 0) {
    // A refusal from notRegular keeps its own wording; the general sentence is for a descriptor
    // that could not be made.
    if (error->isEmpty())
      *error = QStringLiteral("the file could not be opened");
    CloseHandle(handle);
    return false;
  }
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    *error = file.errorString();
    _close(fd);
    return false;
  }
  return true;
}

FileWriteResult writeRegularFile(const QString& path, const QByteArray& bytes, const QStringList& inputs,
                                 bool replace) {
  FileWriteResult result;
  const std::wstring target = nativePath(path);
  // Opened without following a reparse point, so that a link is refused as itself.
  const HANDLE existing =
      CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(existing, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      result.error = QStringLiteral("it is not a regular file (a link)");
    else
      result.error = notRegular(existing);
    // Runs before the replace test, so an input is refused even when replacing is allowed. The
    // loop ends at the first error, including one set above.
    for (int i = 0; result.ok() && i < inputs.size(); ++i)
      if (sameFile(existing, inputs.at(i)))
        result.error = QStringLiteral("it is one of its own inputs");
    // Closed before anything is written, so this function holds no handle on the file it is about
    // to replace.
    CloseHandle(existing);
    if (result.ok() && !replace) {
      result.exists = true;
      result.error = QStringLiteral("it exists");
    }
    if (!result.ok())
      return result;
  }

  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  // CREATE_NEW fails with ERROR_FILE_EXISTS when the name is taken, and only then is another
  // random name tried, at most 100 times.
  for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    temporary = target + L".tmp-" + std::to_wstring(QRandomGenerator::global()->generate());
    file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
      break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    result.error = systemReason(GetLastError());
    return result;
  }
  bool written = true;
  for (qint64 done = 0; written && done < bytes.size();) {
    DWORD n = 0;
    // Parts of at most 1 MiB keep the length within a DWORD: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    // Progress counts the bytes taken, and a part that takes none is a failure.
    const DWORD part = DWORD(qMin<qint64>(bytes.size() - done, 1 << 20));
    written = WriteFile(file, bytes.constData() + done, part, &n, nullptr) && n > 0;
    done += n;
  }
  // Flushed before the move, so the final name is given only to content that has been handed to
  // the disk.
  written = written && FlushFileBuffers(file);
  // Read before CloseHandle, which could overwrite the last error.
  DWORD error = written ? 0 : GetLastError();
  CloseHandle(file);
  if (written) {
    // Without the replace flag the move itself fails if a file has appeared since the check above,
    // so that gap cannot overwrite it.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    written = MoveFileExW(temporary.c_str(), target.c_str(), flags);
    error = written ? 0 : GetLastError();
  }
  // The temporary file goes after any failure. Both codes for a taken name become the same answer
  // as the early check.
  if (!written) {
    DeleteFileW(temporary.c_str());
    result.exists = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    result.error = result.exists ? QStringLiteral("it exists") : systemReason(error);
  }
  return result;
}
