#include "windowargs.h"

// The program name alone, so that QT_QPA_PLATFORM (xcb, wayland, offscreen)
// still chooses the platform.
WindowArgs windowToolkitArgs(char* programName) {
  static char fallback[] = "KorvaneNDITavo";
  static char* argv[] = {programName ? programName : fallback, nullptr};
  static int argc = 1;
  return {&argc, argv};
}
