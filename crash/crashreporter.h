#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The platform's part of crash reporting: catching the fatal signals and
// writing the report. One implementation file per platform.
class CrashReporter {
public:
  virtual ~CrashReporter() = default;

  // Installs the process-wide handler writing reports into folder (a native
  // path that exists); null when it could not be installed.
  static std::unique_ptr<CrashReporter> install(const QByteArray& folder);

  // Later reports go to folder.
  virtual void setFolder(const QByteArray& folder) = 0;

  // Gives the calling thread a stack of its own for the crash handler.
  static void armCurrentThread();

  // The folder of the running executable.
  static QString executableFolder();

protected:
  CrashReporter() = default;
};
