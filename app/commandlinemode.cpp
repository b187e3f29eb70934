#include "modes.h"

#include "cli/commandline.h"
#include "cli/consoleline.h"
#include "cli/ndimainobject.h"
#include "runtimelog.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

namespace {

// Every command-line outcome ends here. The progress dots are still in the
// stdout buffer, and runtime threads may still be running, so flush and leave
// without static destructors.
[[noreturn]] void endProcess() {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(1);
}

} // namespace

int runCommandLineMode(int argc, char** argv) {
  auto* app = new QCoreApplication(argc, argv);
  printConsoleLine("\n****************************************************");
  printConsoleLine("**\tKorvane NDI TAVO Command Line\t\t**");
  printConsoleLine("****************************************************\n");

  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments.append(QString::fromUtf8(argv[i]));

  logRuntimeBackend();
  auto* cli = new NDIMainObject;
  QObject::connect(
      cli, &NDIMainObject::quitApplication, cli, [] { endProcess(); }, Qt::DirectConnection);

  const CommandLine line = parseCommandLine(arguments);
  switch (line.action) {
  case CommandLine::Help:
  case CommandLine::Usage:
    cli->printUsage();
    endProcess();
  case CommandLine::FindSources:
    cli->checkSources();
    endProcess();
  case CommandLine::Test:
    break;
  }
  if (!cli->startTest(line.sourceName, line.minutes, line.receivers)) {
    cli->printUsage();
    endProcess();
  }
  const int result = QCoreApplication::exec();
  delete cli;
  delete app;
  return result;
}
