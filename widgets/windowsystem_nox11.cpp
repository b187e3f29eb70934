#include "windowsystem.h"

// Built when the X11 client library is missing: an X11 display is then
// treated as one without a compositor, so the frame stays opaque.
bool x11CompositorRunning() {
  return false;
}
