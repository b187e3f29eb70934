#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CrashReporter;

// The process-wide crash handler: once a dump folder is set, a fatal signal
// leaves a crash report named after a fresh GUID (".dmp") in that folder.
class QBreakpadHandler : public QObject {
  Q_OBJECT
public:
  static QBreakpadHandler* instance();

  // Makes a relative path absolute against the executable's folder, creates
  // the folder and installs the crash handler for it.
  void setDumpPath(const QString& path);
  QString dumpPath() const { return m_dumpPath; }

private:
  QBreakpadHandler();
  ~QBreakpadHandler() override;

  QString m_dumpPath;
  std::unique_ptr<CrashReporter> m_reporter; // none until a dump folder is set
};
