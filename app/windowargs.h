#pragma once

// The argument vector the toolkit gets in window mode (the program's own
// arguments never reach it; there are none in this mode). Valid for the life
// of the process.
struct WindowArgs {
  int* argc;
  char** argv;
};
WindowArgs windowToolkitArgs(char* programName);
