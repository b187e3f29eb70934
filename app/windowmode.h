#pragma once

// What window mode checks before the window opens; tests replace the checks.
struct WindowStartupChecks {
  bool (*ndiInitialize)() = nullptr; // null: NDIlib_initialize
};

int runWindowMode(int argc, char** argv, const WindowStartupChecks& checks);
