#pragma once

#include <QStringList>

// Where the analysis and benchmark tools are, and how the analysis tool is
// started. The candidates come from the platform's file
// (analysistool_linux.cpp, analysistool_windows.cpp); TAVO_ANALYSIS_TOOL and
// TAVO_BENCHMARK_TOOL replace them with the one program they name (tests
// point them at scripts of their own, or at a file that does not exist).

// The places the analysis tool is looked for, in order.
QStringList analysisToolPaths();
// The first of analysisToolPaths() that exists; empty when none does. Both
// the window's check and the run use this one lookup.
QString analysisToolPath();
// True when analysisToolPath() found one.
bool analysisToolInstalled();

// A program and its arguments, started directly: no command interpreter
// ever parses the source name, which comes from the network.
struct ToolCommand {
  QString program;
  QStringList arguments;
};
// The command that runs `tool` on `source` for `seconds`.
ToolCommand analysisCommand(const QString& tool, const QString& source, int seconds);

QStringList benchmarkToolPaths();
// The first that exists; empty when none does.
QString benchmarkToolPath();

// What the user is told when analysisToolPath() found none: which tool to
// install, or where ours was looked for.
QString analysisToolMissing();
