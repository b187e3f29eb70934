#include "windowsystem.h"

// Built when the X11 client library is missing: an X11 display is then
// treated as one without a compositor (the frame stays opaque) and with a
// window manager (maximising is left to it).
bool x11CompositorRunning() {
  return false;
}

bool x11WindowManagerRunning() {
  return true;
}
