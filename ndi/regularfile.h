#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// Files that come from the user are opened as files: what a path names is
// checked after it has been opened, never by its name, so that a FIFO, a
// device or a symbolic link to /dev/zero is refused instead of blocking or
// read without end. One file per platform (regularfile_linux.cpp, ...).

struct FileReadResult {
  QByteArray bytes;
  QString error; // a sentence part for the user ("… is not a regular file"), empty on success
  bool ok() const { return error.isEmpty(); }
};

// Reads the regular file at path, at most maxBytes of it: a longer file is
// refused, counted by the bytes read (a size the system reports is not
// trusted). Never waits on a FIFO.
FileReadResult readRegularFile(const QString& path, qint64 maxBytes);

// Opens the regular file at path for reading as it goes, into file (closed
// with it): for files read in a stream, bounded by the reader. False with
// why (as readRegularFile) when it cannot be opened or is no regular file.
bool openRegularFile(QFile& file, const QString& path, QString* error);

struct FileWriteResult {
  QString error;       // why nothing was written, empty on success
  bool exists = false; // refused because path exists and replace was not given
  bool ok() const { return error.isEmpty(); }
};

// Writes bytes as the regular file at path, through a temporary file beside
// it that is synced and then renamed: a failure leaves no file under the
// final name and an earlier one as it was. Refused when path names anything
// but a regular file (a FIFO, a device, a folder, a symbolic link), when it
// is one of inputs (under any name), and, unless replace, when it exists.
FileWriteResult writeRegularFile(const QString& path, const QByteArray& bytes, const QStringList& inputs,
                                 bool replace);
