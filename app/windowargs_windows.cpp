#include "windowargs.h"

// The Windows platform plug-in runs the process as not DPI-aware.
WindowArgs windowToolkitArgs(char*) {
  static char name[] = "KorvaneNDITavo.exe";
  static char platform[] = "--platform";
  static char awareness[] = "windows:dpiawareness=0";
  static char* argv[] = {name, platform, awareness, nullptr};
  static int argc = 3;
  return {&argc, argv};
}
