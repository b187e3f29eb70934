#pragma once

// Connects the standard output and error streams to the console of the
// process that started us, where the platform needs it (Windows programs
// started from a console do not inherit its streams). No-op elsewhere.
void attachParentConsole();
