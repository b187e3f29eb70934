#pragma once

#include <QStringList>

// Where the window looks for the analysis tool, newest version first.
// TAVO_ANALYSIS_TOOL replaces the list with the one path it names (tests point
// it at a file that exists, or at one that does not).
QStringList analysisToolPaths();

// True when one of analysisToolPaths() exists.
bool analysisToolInstalled();

// The address the "tool missing" notices send the user to.
QString analysisToolDownloadAddress();
