#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CrashReporter;

// The process-wide crash handler: once a dump folder is set, a fatal signal
// leaves a crash report named after a fresh GUID (".dmp") in that folder and
// a line on the debug output, then ends the process with that signal.
class QBreakpadHandler : public QObject {
  Q_OBJECT
public:
  static QBreakpadHandler* instance();

  // Makes a relative path absolute against the executable's folder and
  // installs the crash handler for it; the folder is created when the first
  // report is written. A folder that could not be made is refused.
  void setDumpPath(const QString& path);
  QString dumpPath() const { return m_dumpPath; }

  // The thread that installs the handler gets a stack of its own for it, so
  // that even a stack overflow is reported. Other threads may call this
  // first thing for the same; without it every other fault is still reported.
  static void armCurrentThread();

private:
  QBreakpadHandler();
  ~QBreakpadHandler() override;

  QString m_dumpPath;
  std::unique_ptr<CrashReporter> m_reporter; // none until a dump folder is set
};
