#pragma once

#include <QLoggingCategory>

// Which NDI runtime the program uses. Off by default: the program's console
// text is fixed. QT_LOGGING_RULES=tavo.runtime.info=true shows it.
Q_DECLARE_LOGGING_CATEGORY(lcRuntime)

// Logs the runtime backend in use; chooses it only when the category is on.
void logRuntimeBackend();
