// Linux: open(2) without blocking and fstat(2) on what was opened; writes
// through a temporary file renamed with RENAME_NOREPLACE where nothing may be
// replaced.
#include "regularfile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error) {
  return qt_error_string(error);
}

// The mode comes from fstat() on an opened file or from lstat() on a write target. Only lstat()
// can show a symbolic link as one, because the open calls here follow links and fstat() then
// describes what they lead to.
QString notRegular(mode_t mode) {
  const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISDIR(mode)  ? "a folder"
                     : S_ISLNK(mode)  ? "a symbolic link"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "not a file";
  return QStringLiteral("it is not a regular file (%1)").arg(QLatin1String(kind));
}

QString tooLarge(qint64 maxBytes) {
  // Whole mebibytes are shown as such and anything else in bytes, so the stated limit is exact:
  // 3145728 gives "3 MiB", 3000000 gives "3000000 bytes".
  const QString size = maxBytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(maxBytes / (1024 * 1024))
                                                     : QStringLiteral("%1 bytes").arg(maxBytes);
  return QStringLiteral("it holds more than %1").arg(size);
}

// One write() may take fewer bytes than asked, so the loop moves on by what was taken until
// nothing is left. Zero bytes to write is a success without any call.
bool writeAll(int fd, const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0 && errno == EINTR)
      continue;
    // A write that takes nothing ends the loop too, which could otherwise spin without progress.
    if (n <= 0)
      return false;
    data += n;
    size -= n;
  }
  return true;
}

// Renames only where nothing stands yet; filesystems without RENAME_NOREPLACE
// get the same through a hard link.
bool renameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
    return true;
  // Only the errors that mean the flag or the call is unsupported lead to the hard link. EEXIST
  // returns at once with errno intact, for writeRegularFile to report.
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  // link() fails when the new name is taken, so nothing is replaced here either. Both names then
  // stand for the same file until the temporary one is removed.
  if (::link(from, to) != 0)
    return false;
  ::unlink(from);
  return true;
}

} // namespace

FileReadResult readRegularFile(const QString& path, qint64 maxBytes) {
  FileReadResult result;
  // Non-blocking: opening a FIFO without a writer would wait for one.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result.error = systemReason(errno);
    return result;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    result.error = systemReason(errno);
  } else if (!S_ISREG(status.st_mode)) {
    result.error = notRegular(status.st_mode);
  } else if (status.st_size > maxBytes) {
    result.error = tooLarge(maxBytes);
  } else {
    // The reported size is a hint only (a file still growing, one of /proc);
    // the bound counts what was read.
    result.bytes.reserve(int(status.st_size));
    char chunk[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        result.error = systemReason(errno);
        break;
      }
      if (n == 0)
        break;
      // Checked before appending, so the buffer never grows past the bound. With a limit of 100000
      // and 65536 bytes held, 34464 more still fit and 34465 are refused.
      if (result.bytes.size() + n > maxBytes) {
        result.error = tooLarge(maxBytes);
        break;
      }
      result.bytes.append(chunk, int(n));
    }
  }
  ::close(fd);
  // Bytes read before a failure are dropped, so a caller never gets part of a file together with
  // an error.
  if (!result.ok())
    result.bytes.clear();
  return result;
}

// The descriptor belongs to this function until file.open() succeeds and to the QFile from then
// on, so each earlier failure closes it here. The error pointer must not be null, and it is
// written only on failure.
bool openRegularFile(QFile& file, const QString& path, QString* error) {
  // As readRegularFile: without blocking on a FIFO; then blocking reads.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = systemReason(errno);
    return false;
  }
  struct stat status {};
  // The tests run in this order, so the flags are changed only on a regular file. Clearing one bit
  // of the flags read back leaves the others as they were.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    *error = S_ISREG(status.st_mode) ? systemReason(errno) : notRegular(status.st_mode);
    ::close(fd);
    return false;
  }
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    *error = file.errorString();
    ::close(fd);
    return false;
  }
  return true;
}

FileWriteResult writeRegularFile(const QString& path, const QByteArray& bytes, const QStringList& inputs,
                                 bool replace) {
  FileWriteResult result;
  const QByteArray name = QFile::encodeName(path);
  // lstat() does not follow a symbolic link at the end of the path, so the link itself is refused
  // instead of the file behind it being judged.
  struct stat target {};
  const bool exists = ::lstat(name.constData(), &target) == 0;
  // Only ENOENT means that the name is free. After any other error, such as a folder that may not
  // be searched, nothing is known about the target and the write stops.
  if (!exists && errno != ENOENT) {
    result.error = systemReason(errno);
    return result;
  }
  if (exists && !S_ISREG(target.st_mode)) {
    result.error = notRegular(target.st_mode);
    return result;
  }
  if (exists) {
    // Device and inode together identify a file, so an input is recognised through a hard link, a
    // symbolic link or another spelling of its path. This comes before the replace test because
    // permission to replace does not extend to an input. An input that cannot be examined counts
    // as a different file.
    for (const QString& input : inputs) {
      struct stat in {};
      if (::stat(QFile::encodeName(input).constData(), &in) == 0 && in.st_dev == target.st_dev &&
          in.st_ino == target.st_ino) {
        result.error = QStringLiteral("it is one of its own inputs");
        return result;
      }
    }
    if (!replace) {
      result.exists = true;
      result.error = QStringLiteral("it exists");
      return result;
    }
  }

  // Created new beside the target (the same filesystem, so the rename is
  // atomic), with the mode a new file gets or the replaced file's own.
  QByteArray temporary;
  int fd = -1;
  // O_EXCL makes a taken name fail with EEXIST, and another random one is tried, up to 100 times.
  // Any other error would meet the next name as well, so it ends the loop.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = name + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0) {
    result.error = systemReason(errno);
    return result;
  }
  // The mode, the content and the sync must all succeed before the rename, so the final name never
  // leads to a half-written file. The chain stops at the first failure.
  bool written = (!exists || ::fchmod(fd, target.st_mode & 07777) == 0) &&
                 writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
  // Saved before close(), which may set errno itself.
  int error = written ? 0 : errno;
  // close() can still report a write error. It counts only when the earlier steps succeeded, so
  // the first failure is the one reported.
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) {
    written = replace ? ::rename(temporary.constData(), name.constData()) == 0
                      : renameNoReplace(temporary.constData(), name.constData());
    error = written ? 0 : errno;
  }
  if (!written) {
    ::unlink(temporary.constData());
    // A file that appeared after the lstat() above makes renameNoReplace fail with EEXIST, and the
    // caller is told the same as if it had been there from the start.
    result.exists = error == EEXIST;
    result.error = result.exists ? QStringLiteral("it exists") : systemReason(error);
  }
  return result;
}
