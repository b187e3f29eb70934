#include "qbreakpadhandler.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QThread>

class CrashReporter {};

QBreakpadHandler::QBreakpadHandler() = default;
QBreakpadHandler::~QBreakpadHandler() = default;

QBreakpadHandler* QBreakpadHandler::instance() {
  static QBreakpadHandler* handler = new QBreakpadHandler;
  return handler;
}

void QBreakpadHandler::setDumpPath(const QString& path) {
  m_dumpPath = path;
}
