#pragma once

#include <cstddef>
#include <cstdint>

// Text pieces of a crash report. They allocate nothing, take no locks and
// ignore the locale, so that a signal handler may call them.

// 16 random bytes as a lower-case version 4 GUID, 8-4-4-4-12, NUL-terminated.
void formatGuid(const unsigned char bytes[16], char out[37]);

// "SIGSEGV" etc., or "unknown signal".
const char* signalName(int signo);
// The symbolic si_code of a fault ("SEGV_MAPERR"), "sent by kill" or
// "sent by the process itself", or nullptr when unknown.
const char* signalCodeName(int signo, int code);

// Seconds since the epoch as "2024-03-05 14:07:09 UTC", NUL-terminated.
void formatUtc(long long seconds, char out[24]);

// Digits of a number: hex (lower case, at least minDigits) or decimal.
// Return the length written; out needs 21 bytes.
size_t formatHex(uint64_t value, int minDigits, char* out);
size_t formatDecimal(long long value, char* out);

// One line of /proc/PID/maps.
struct MapsEntry {
  uintptr_t start = 0;
  uintptr_t end = 0;
  uintptr_t offset = 0;
  bool executable = false;
  const char* path = nullptr; // points into the line; may be empty
  size_t pathLength = 0;
};

// Parses one line (without its newline); false when it is malformed.
bool parseMapsLine(const char* line, size_t length, MapsEntry* entry);
