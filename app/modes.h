#pragma once

// The two ways the program runs; main() picks one from the arguments.
int runCommandLineMode(int argc, char** argv);
int runWindowMode(int argc, char** argv);
