#include "modes.h"

int main(int argc, char** argv) {
  if (argc > 1)
    return runCommandLineMode(argc, argv);
  return runWindowMode(argc, argv);
}
