#pragma once

#include <QString>
#include <QStringList>

// What the arguments after the program name ask for. Options match whole
// arguments, case-sensitively, anywhere in the list; "-help" wins over
// "-findsources", which wins over "-test".
struct CommandLine {
  enum Action { Usage, Help, FindSources, Test };

  Action action = Usage;
  QString sourceName; // the argument after the first "-test", empty if none
  int minutes = 1;    // the argument after the first "-time"; 0 when not a number
  int receivers = 1;  // the argument after the first "-receivers"; 0 when not a number
};

CommandLine parseCommandLine(const QStringList& arguments);
