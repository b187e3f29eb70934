#pragma once

#include <QString>

// Writes text as one line of the toolkit's debug output (standard error), in
// UTF-8. A text ending in "\n" is followed by an empty line.
void printConsoleLine(const QString& text);
