#include "consoleattach.h"

#include <cstdio>
#include <windows.h>

// A window program started from a console gets no streams of its own: take
// the parent's console when there is one; started from Explorer, keep ours.
void attachParentConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS))
    return;
  FILE* stream = nullptr;
  freopen_s(&stream, "CONOUT$", "w", stdout);
  freopen_s(&stream, "CONOUT$", "w", stderr);
}
