#pragma once

#include <cstdint>

// The crash helper: a process that turns a crashed thread's addresses into
// function names, files and lines, where allocating and locking are safe.

const int kCrashMaxFrames = 128;

// Forks the helper; call before the signal handlers are installed.
void startCrashHelper();

// From the signal handler (async-signal-safe): has the helper append the
// symbolised frames to the report at reportPath. The first exactCount
// addresses are instruction addresses, the rest return addresses. False when
// there is no helper or it did not answer in time; a helper that hangs is
// killed, so that it cannot write into the report later.
bool symbolizeInCrashHelper(const char* reportPath, const uint64_t* addresses, int count, int exactCount);
