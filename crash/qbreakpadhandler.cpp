#include "qbreakpadhandler.h"

#include "crashreporter.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtDebug>

namespace {

enum CreationState { NotCreated, BeingCreated, Created };

QBasicAtomicInt g_creationState = Q_BASIC_ATOMIC_INITIALIZER(NotCreated);
QBreakpadHandler* g_instance = nullptr;

} // namespace

QBreakpadHandler::QBreakpadHandler() = default;
QBreakpadHandler::~QBreakpadHandler() = default;

QBreakpadHandler* QBreakpadHandler::instance() {
  if (g_creationState.testAndSetOrdered(NotCreated, BeingCreated)) {
    g_instance = new QBreakpadHandler; // lives as long as the process
    g_creationState.storeRelease(Created);
  } else {
    while (g_creationState.loadAcquire() != Created)
      QThread::yieldCurrentThread();
  }
  return g_instance;
}

namespace {

// The folder exists, or its nearest existing parent is a folder that takes
// new entries.
bool canHoldReports(const QString& folder) {
  QFileInfo info(folder);
  while (!info.exists()) {
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath())
      return false;
    info.setFile(parent);
  }
  return info.isDir() && (info.absoluteFilePath() == QDir::cleanPath(folder) || info.isWritable());
}

} // namespace

void QBreakpadHandler::setDumpPath(const QString& path) {
  QString folder = path;
  if (QDir::isRelativePath(folder))
    folder = CrashReporter::executableFolder() + QLatin1Char('/') + folder;
  folder = QDir::cleanPath(folder);

  // Made only when a report is written: every start (even -help) would
  // otherwise leave an empty folder in the working directory.
  if (!canHoldReports(folder)) {
    qDebug("Failed to set dump path which not exists: %s", qPrintable(folder));
    return;
  }

  m_dumpPath = folder;
  const QByteArray nativeFolder = QFile::encodeName(folder);
  if (m_reporter)
    m_reporter->setFolder(nativeFolder);
  else
    m_reporter = CrashReporter::install(nativeFolder);
}

void QBreakpadHandler::armCurrentThread() {
  CrashReporter::armCurrentThread();
}
