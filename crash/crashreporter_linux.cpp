#include "crashreporter.h"

#include "crashhelper.h"
#include "crashtext.h"
#include "safewriter.h"

#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

// How it works. The handler runs on the fatal signals, on the thread's
// alternate signal stack when it has one (see armCurrentThread), and uses only
// async-signal-safe calls: it names the report after a fresh GUID, writes the
// signal, the faulting address and the modules itself, and collects the
// crashing thread's return addresses with backtrace() (preloaded at install,
// so it allocates nothing then). Turning addresses into function names, files
// and lines needs the heap and may take locks, which a crash inside malloc or
// the loader could be holding; so a helper process, forked when the handler
// is installed and idle until then, does that from the crashed process's
// /proc/PID/maps and the ELF files, and appends the lines to the report. If
// the helper is gone or does not answer in time, the report keeps the raw
// addresses with module and offset. Then the signal is raised again with its
// default action, so the exit status tells the signal. An alarm ends the
// process should the handler itself hang.
//
// Alternate stacks are per thread and a thread cannot be given one from
// inside the handler. The installing thread gets one; other threads get one
// by calling armCurrentThread() (QBreakpadHandler::armCurrentThread). On a
// thread without one the handler runs on the thread's own stack, which covers
// every fault but a stack overflow.

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
const size_t kAltStackSize = 128 * 1024;
const unsigned kWatchdogSeconds = 90; // the whole report, should anything in it hang

// Written before the handlers are installed or swapped atomically after.
char g_folders[2][PATH_MAX];
std::atomic<int> g_activeFolder{0};

// Owned by the one thread that writes the report.
std::atomic<long> g_crashingThread{0};
void* g_frames[kCrashMaxFrames];
char g_readBuffer[4096];
char g_line[PATH_MAX + 256];
char g_modulePath[PATH_MAX];

long currentThreadId() {
  return syscall(SYS_gettid);
}

uintptr_t instructionAddress(const void* context) {
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

void randomBytes(unsigned char* out, size_t length) {
  size_t got = 0;
  while (got < length) {
    const ssize_t n = getrandom(out + got, length - got, GRND_NONBLOCK);
    if (n <= 0)
      break;
    got += static_cast<size_t>(n);
  }
  if (got == length)
    return;
  // No entropy yet: mix the clock, the process and the thread.
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t state = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 30 ^
                   static_cast<uint64_t>(getpid()) << 16 ^ static_cast<uint64_t>(currentThreadId());
  for (size_t i = got; i < length; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    out[i] = static_cast<unsigned char>(state >> 56);
  }
}

// Calls onLine(const char*, size_t) for each line of a /proc file.
template <typename F> bool forEachLine(const char* path, F onLine) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  size_t used = 0;
  bool overlong = false;
  for (;;) {
    const ssize_t n = read(fd, g_readBuffer, sizeof g_readBuffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = g_readBuffer[i];
      if (c == '\n') {
        if (!overlong)
          onLine(g_line, used);
        used = 0;
        overlong = false;
      } else if (used < sizeof g_line) {
        g_line[used++] = c;
      } else {
        overlong = true;
      }
    }
  }
  if (used > 0 && !overlong)
    onLine(g_line, used);
  close(fd);
  return true;
}

bool isModulePath(const MapsEntry& entry) {
  return entry.pathLength > 0 &&
         (entry.path[0] == '/' || (entry.pathLength == 6 && memcmp(entry.path, "[vdso]", 6) == 0));
}

// Files with code mapped, one line per module: first start to last end.
// Mapped data files (locales, fonts) are left out.
void writeModules(SafeWriter& out) {
  out.text("\nLoaded modules:\n");
  uintptr_t start = 0;
  uintptr_t end = 0;
  size_t pathLength = 0;
  bool executable = false;
  auto flushModule = [&] {
    if (pathLength > 0 && executable)
      out.hex(start, 16).text("-").hex(end, 16).text(" ").text(g_modulePath, pathLength).text("\n");
  };
  forEachLine("/proc/self/maps", [&](const char* line, size_t length) {
    MapsEntry entry;
    if (!parseMapsLine(line, length, &entry) || !isModulePath(entry) ||
        entry.pathLength >= sizeof g_modulePath)
      return;
    if (pathLength == entry.pathLength && memcmp(g_modulePath, entry.path, pathLength) == 0) {
      if (entry.end > end)
        end = entry.end;
      executable = executable || entry.executable;
      return;
    }
    flushModule();
    memcpy(g_modulePath, entry.path, entry.pathLength);
    pathLength = entry.pathLength;
    start = entry.start;
    end = entry.end;
    executable = entry.executable;
  });
  flushModule();
}

// Without the helper: each address with the module holding it and the
// offset into that module's file.
void writeRawFrames(SafeWriter& out, const uint64_t* addresses, int count) {
  for (int i = 0; i < count; ++i) {
    out.text("#").decimal(i).text(i < 10 ? "  " : " ").hex(addresses[i], 16);
    bool found = false;
    forEachLine("/proc/self/maps", [&](const char* line, size_t length) {
      MapsEntry entry;
      if (found || !parseMapsLine(line, length, &entry) || addresses[i] < entry.start ||
          addresses[i] >= entry.end)
        return;
      found = true;
      if (entry.pathLength > 0)
        out.text(" in ")
            .text(entry.path, entry.pathLength)
            .text(" +")
            .hex(addresses[i] - entry.start + entry.offset);
    });
    out.text("\n");
  }
}

void writeThreadName(SafeWriter& out, long tid) {
  char path[64] = "/proc/self/task/";
  char digits[24];
  formatDecimal(tid, digits);
  strcat(path, digits);
  strcat(path, "/comm");
  forEachLine(path, [&](const char* line, size_t length) { out.text(" \"").text(line, length).text("\""); });
}

// Returns whether the whole report could be written.
bool writeReport(int fd, const char* reportPath, int signo, const siginfo_t* info, const void* context,
                 long tid) {
  SafeWriter out(fd);
  out.text("Crash report\n\n");
  out.text("Signal: ").decimal(signo).text(" (").text(signalName(signo)).text(")");
  if (const char* code = signalCodeName(signo, info->si_code))
    out.text(", ").text(code);
  out.text("\n");
  const bool fault = info->si_code > 0; // raised by the processor, not sent
  if (fault)
    out.text("Fault address: ").hex(reinterpret_cast<uintptr_t>(info->si_addr), 16).text("\n");
  const uintptr_t pc = instructionAddress(context);
  out.text("Instruction address: ").hex(pc, 16).text("\n");

  char exe[PATH_MAX];
  const ssize_t exeLength = readlink("/proc/self/exe", exe, sizeof exe);
  out.text("Process: ").decimal(getpid());
  if (exeLength > 0)
    out.text(" ").text(exe, static_cast<size_t>(exeLength));
  out.text("\nThread: ").decimal(tid);
  out.flush();
  writeThreadName(out, tid);
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  char when[24];
  formatUtc(now.tv_sec, when);
  out.text("\nTime: ").text(when).text("\n");

  // The frames from the interrupted instruction on; the handler's own come first.
  int count = backtrace(g_frames, kCrashMaxFrames);
  int first = 0;
  while (first < count && reinterpret_cast<uintptr_t>(g_frames[first]) != pc)
    ++first;
  uint64_t addresses[kCrashMaxFrames];
  int used = 0;
  if (first == count) {
    addresses[used++] = pc;
    first = 0;
  }
  for (int i = first; i < count && used < kCrashMaxFrames; ++i)
    addresses[used++] = reinterpret_cast<uintptr_t>(g_frames[i]);

  out.text("\nBacktrace of the crashing thread:\n");
  if (!out.flush())
    return false;
  if (!symbolizeInCrashHelper(reportPath, addresses, used, 1)) {
    out.text("(no symbols: the symbolising helper did not answer)\n");
    writeRawFrames(out, addresses, used);
  }
  writeModules(out);
  return out.flush();
}

void resetAndRaise(int signo) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, nullptr);
  // Blocked until the handler returns, then delivered with the default
  // action; a fault would also recur when the instruction runs again.
  raise(signo);
}

// Should the report hang after all, SIGALRM's default action ends the process.
void startWatchdog() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  alarm(kWatchdogSeconds);
}

// Creates the folder and its missing parents (mkdir is async-signal-safe):
// a program that never crashes leaves no folder behind.
void makeFolders(const char* folder) {
  char path[PATH_MAX];
  strncpy(path, folder, sizeof path - 1);
  path[sizeof path - 1] = '\0';
  for (char* p = path + 1; *p; ++p) {
    if (*p != '/')
      continue;
    *p = '\0';
    mkdir(path, 0755);
    *p = '/';
  }
  mkdir(path, 0755);
}

void onFatalSignal(int signo, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const long tid = currentThreadId();
  long expected = 0;
  if (!g_crashingThread.compare_exchange_strong(expected, tid)) {
    if (expected == tid) {
      resetAndRaise(signo);
      return;
    }
    // Another thread is writing its report and ends the process after it.
    for (;;) {
      struct timespec second = {1, 0};
      nanosleep(&second, nullptr);
    }
  }

  startWatchdog();

  const char* folder = g_folders[g_activeFolder.load()];
  unsigned char random[16];
  randomBytes(random, sizeof random);
  char guid[37];
  formatGuid(random, guid);
  char dumpName[PATH_MAX + 64]; // folder/GUID, as the debug line shows it
  strncpy(dumpName, folder, PATH_MAX);
  dumpName[PATH_MAX] = '\0';
  strcat(dumpName, "/");
  strcat(dumpName, guid);
  char reportPath[PATH_MAX + 64];
  strcpy(reportPath, dumpName);
  strcat(reportPath, ".dmp");

  bool written = false;
  makeFolders(folder);
  const int fd = open(reportPath, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    written = writeReport(fd, reportPath, signo, info, context, tid);
    written = close(fd) == 0 && written;
  }

  SafeWriter err(STDERR_FILENO);
  err.text(written ? "Succeed to write minidump" : "Failed to write minidump").text(", dump path: ");
  // The message ends in a line feed of its own, and a debug line gets one more.
  err.text(dumpName).text("\n\n");
  err.flush();

  errno = savedErrno;
  resetAndRaise(signo);
}

void storeFolder(int slot, const QByteArray& folder) {
  const size_t length = qMin(static_cast<size_t>(folder.size()), sizeof g_folders[slot] - 1);
  memcpy(g_folders[slot], folder.constData(), length);
  g_folders[slot][length] = '\0';
}

struct AltStack {
  void* memory = nullptr;
  size_t size = 0;
  ~AltStack() {
    if (!memory)
      return;
    stack_t off;
    memset(&off, 0, sizeof off);
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, size);
  }
};

thread_local AltStack t_altStack;

class LinuxCrashReporter : public CrashReporter {
public:
  void setFolder(const QByteArray& folder) override {
    const int next = 1 - g_activeFolder.load();
    storeFolder(next, folder);
    g_activeFolder.store(next);
  }
};

} // namespace

std::unique_ptr<CrashReporter> CrashReporter::install(const QByteArray& folder) {
  storeFolder(0, folder);
  g_activeFolder.store(0);

  // The first call loads the unwinder, which must not happen in the handler.
  void* warmUp[4];
  backtrace(warmUp, 4);

  startCrashHelper();
  armCurrentThread();

  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signo : kSignals)
    sigaddset(&action.sa_mask, signo);
  for (int signo : kSignals) {
    if (sigaction(signo, &action, nullptr) != 0)
      return nullptr;
  }
  return std::unique_ptr<CrashReporter>(new LinuxCrashReporter);
}

void CrashReporter::armCurrentThread() {
  if (t_altStack.memory)
    return;
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
    return; // the thread has one already
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = kAltStackSize + page;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED)
    return;
  mprotect(memory, page, PROT_NONE); // guard page below the stack
  stack_t stack;
  memset(&stack, 0, sizeof stack);
  stack.ss_sp = static_cast<char*>(memory) + page;
  stack.ss_size = kAltStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, size);
    return;
  }
  t_altStack.memory = memory;
  t_altStack.size = size;
}

QString CrashReporter::executableFolder() {
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}
