#pragma once

#include <QString>

class QFileDevice;

// Making a written file durable and putting it in place; the system's calls
// live in one file per platform (filecommit_linux.cpp, filecommit_windows.cpp).

// Writes all of data at the file's end of writing; false with the system's
// reason (a short write is retried, so that its cause is known).
bool writeAll(QFileDevice& file, const QByteArray& data, QString* error);
// Writes the file's data through to the disk; false with the system's reason.
bool syncFileData(QFileDevice& file, QString* error);
// Renames `from` to `to`, replacing a file there in one step; false with the
// system's reason.
bool replaceFile(const QString& from, const QString& to, QString* error);
