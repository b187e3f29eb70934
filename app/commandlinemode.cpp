#include "modes.h"

int runCommandLineMode(int, char**) { return 1; }
