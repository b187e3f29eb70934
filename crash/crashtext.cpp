/*
 * Turns crash data into text and takes lines of /proc/PID/maps apart. The signal handler calls
 * into this code, so it works in the caller's buffers and small stack arrays, without heap, locks
 * or stdio. The functions keep no state between calls, and the formatters trust the caller to pass
 * a large enough buffer.
 */
#include "crashtext.h"

#include <csignal>
#include <cstring>

// Fills all 37 bytes: 32 digits, 4 dashes and the terminator. Six of the random bits are
// overwritten, so 0xff becomes 0x4f in byte 6 and 0xbf in byte 8.
void formatGuid(const unsigned char bytes[16], char out[37]) {
  static const char digits[] = "0123456789abcdef";
  unsigned char b[16];
  memcpy(b, bytes, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40); // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80); // RFC 4122 variant
  size_t pos = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10)
      out[pos++] = '-';
    out[pos++] = digits[b[i] >> 4];
    out[pos++] = digits[b[i] & 0x0f];
  }
  out[pos] = '\0';
}

const char* signalName(int signo) {
  switch (signo) {
  case SIGSEGV:
    return "SIGSEGV";
  case SIGBUS:
    return "SIGBUS";
  case SIGILL:
    return "SIGILL";
  case SIGFPE:
    return "SIGFPE";
  case SIGABRT:
    return "SIGABRT";
  default:
    return "unknown signal";
  }
}

const char* signalCodeName(int signo, int code) {
  // The SI_ codes mean the same for every signal, while the codes below are numbered anew for each
  // one and need signo to be told apart.
  if (code == SI_USER)
    return "sent by kill";
  if (code == SI_TKILL)
    return "sent by the process itself";
  if (code == SI_QUEUE)
    return "sent by sigqueue";
  switch (signo) {
  case SIGSEGV:
    switch (code) {
    case SEGV_MAPERR:
      return "SEGV_MAPERR (address not mapped)";
    case SEGV_ACCERR:
      return "SEGV_ACCERR (access not permitted)";
    }
    break;
  case SIGBUS:
    switch (code) {
    case BUS_ADRALN:
      return "BUS_ADRALN (misaligned address)";
    case BUS_ADRERR:
      return "BUS_ADRERR (no such physical address)";
    case BUS_OBJERR:
      return "BUS_OBJERR (object-specific hardware error)";
    }
    break;
  case SIGILL:
    switch (code) {
    case ILL_ILLOPC:
      return "ILL_ILLOPC (illegal opcode)";
    case ILL_ILLOPN:
      return "ILL_ILLOPN (illegal operand)";
    case ILL_PRVOPC:
      return "ILL_PRVOPC (privileged opcode)";
    }
    break;
  case SIGFPE:
    switch (code) {
    case FPE_INTDIV:
      return "FPE_INTDIV (integer divide by zero)";
    case FPE_INTOVF:
      return "FPE_INTOVF (integer overflow)";
    case FPE_FLTDIV:
      return "FPE_FLTDIV (floating-point divide by zero)";
    case FPE_FLTINV:
      return "FPE_FLTINV (invalid floating-point operation)";
    }
    break;
  }
  // writeReport leaves the code out on null.
  return nullptr;
}

// Digits come out lowest first and are then turned round: 0x2a with minDigits 4 gives "002a".
// Padding stops at 16 digits, so out needs at most 17 bytes.
size_t formatHex(uint64_t value, int minDigits, char* out) {
  static const char digits[] = "0123456789abcdef";
  char reversed[16];
  int n = 0;
  do {
    reversed[n++] = digits[value & 0x0f];
    value >>= 4;
  } while (value != 0);
  while (n < minDigits && n < 16)
    reversed[n++] = '0';
  for (int i = 0; i < n; ++i)
    out[i] = reversed[n - 1 - i];
  out[n] = '\0';
  return static_cast<size_t>(n);
}

size_t formatDecimal(long long value, char* out) {
  // Negated as unsigned, because the lowest long long has no positive counterpart.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  char reversed[20];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t pos = 0;
  if (value < 0)
    out[pos++] = '-';
  while (n > 0)
    out[pos++] = reversed[--n];
  out[pos] = '\0';
  return pos;
}

void formatUtc(long long seconds, char out[24]) {
  // Civil date from a day count (proleptic Gregorian calendar).
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // Division truncates towards zero: second -1 gives day 0, rest -1, corrected here to day -1,
  // 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Counts days from 1 March of year 0, which puts the leap day last in its year. Second 0 gives
  // 719468: era 4, day 135080 of it, year 369, day 306, mp 10, hence 1 January 1970.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long mp = (5 * dayOfYear + 2) / 153;
  const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began in March, so they belong to the next civil year.
  const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

  auto two = [](char* at, long long v) {
    at[0] = static_cast<char>('0' + v / 10 % 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  // The field holds four digits: negative years print as 0000, later ones keep their last four.
  const long long y = year < 0 ? 0 : year % 10000;
  out[0] = static_cast<char>('0' + y / 1000);
  out[1] = static_cast<char>('0' + y / 100 % 10);
  two(out + 2, y % 100);
  out[4] = '-';
  two(out + 5, month);
  out[7] = '-';
  two(out + 8, day);
  out[10] = ' ';
  two(out + 11, rest / 3600);
  out[13] = ':';
  two(out + 14, rest / 60 % 60);
  out[16] = ':';
  two(out + 17, rest % 60);
  // Five bytes, as the terminator is copied too.
  memcpy(out + 19, " UTC", 5);
}

namespace {

// Leaves p at the first character that is no hex digit; false if there was no digit at all.
bool parseHexField(const char*& p, const char* end, uintptr_t* value) {
  uintptr_t v = 0;
  const char* start = p;
  for (; p < end; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9')
      digit = *p - '0';
    else if (*p >= 'a' && *p <= 'f')
      digit = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F')
      digit = *p - 'A' + 10;
    else
      break;
    v = v << 4 | static_cast<uintptr_t>(digit);
  }
  *value = v;
  return p != start;
}

void skipField(const char*& p, const char* end) {
  while (p < end && *p != ' ')
    ++p;
}

void skipSpaces(const char*& p, const char* end) {
  while (p < end && *p == ' ')
    ++p;
}

} // namespace

// "start-end perms offset dev inode [path]"
bool parseMapsLine(const char* line, size_t length, MapsEntry* entry) {
  const char* p = line;
  const char* end = line + length;
  // The end is tested before p is read, since the line need not be terminated.
  if (!parseHexField(p, end, &entry->start) || p >= end || *p++ != '-')
    return false;
  if (!parseHexField(p, end, &entry->end) || p >= end || *p++ != ' ')
    return false;
  if (end - p < 4)
    return false;
  entry->executable = p[2] == 'x';
  skipField(p, end);
  skipSpaces(p, end);
  if (!parseHexField(p, end, &entry->offset))
    return false;
  skipSpaces(p, end);
  skipField(p, end); // device
  skipSpaces(p, end);
  skipField(p, end); // inode
  skipSpaces(p, end);
  // Points into the caller's line, unterminated, so it lasts only as long as that buffer. Spaces
  // within the path are kept, and an anonymous mapping gives length 0.
  entry->path = p;
  entry->pathLength = static_cast<size_t>(end - p);
  return entry->start < entry->end;
}
