#include "consoleattach.h"

// A Linux process already holds its terminal's streams.
void attachParentConsole() {}
