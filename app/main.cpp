#include "consoleattach.h"
#include "crash/qbreakpadhandler.h"
#include "modes.h"

#include <QDir>
#include <QTextCodec>

int main(int argc, char** argv) {
  attachParentConsole();
  QBreakpadHandler::instance()->setDumpPath(QDir::currentPath() + "/crashes");
  // Console lines, source names and records are UTF-8 whatever the locale.
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
  if (argc > 1)
    return runCommandLineMode(argc, argv);
  return runWindowMode(argc, argv);
}
