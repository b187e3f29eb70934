#include "modes.h"

int runWindowMode(int, char**) { return 0; }
