#pragma once

#include <cstdint>
#include <sys/types.h>

// Writes the frames of a crashed thread, symbolised from the modules that
// process pid has loaded, as report lines to fd. The first exactCount
// addresses are instruction addresses, the rest return addresses. Runs in
// the crash helper process, where allocating is safe. False when the
// process's modules could not be read.
bool writeSymbolizedFrames(int fd, pid_t pid, const uint64_t* addresses, int count, int exactCount);
