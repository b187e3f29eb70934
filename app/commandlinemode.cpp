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
[[noreturn]] void endProcess(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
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
      cli, &NDIMainObject::quitApplication, cli, [cli] { endProcess(cli->exitStatus()); },
      Qt::DirectConnection);

  const CommandLine line = parseCommandLine(arguments);
  switch (line.action) {
  // The exit status tells a script what happened: 0 done (and for a test,
  // every receiver kept full rate), 2 a test that ran with a receiver short,
  // 1 nothing could be done (see NDIMainObject::exitStatus).
  case CommandLine::Help:
    cli->printUsage();
    endProcess(0);
  case CommandLine::Usage:
    cli->printUsage();
    endProcess(1);
  case CommandLine::FindSources:
    endProcess(cli->checkSources() ? 0 : 1);
  case CommandLine::Test:
    break;
  }
  if (!cli->startTest(line.sourceName, line.minutes, line.receivers))
    endProcess(1);
  const int result = QCoreApplication::exec();
  delete cli;
  delete app;
  return result;
}
