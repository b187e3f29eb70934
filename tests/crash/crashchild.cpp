// A program that arms the crash handler and then crashes the way its first
// argument names: crash_child MODE DUMP_PATH
#include "crash/qbreakpadhandler.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

volatile int* volatile g_faultAddress = reinterpret_cast<int*>(0x18);
volatile bool g_bottomless = true;

__attribute__((noinline)) void crashWithNullWrite() {
  *g_faultAddress = 1;
}

__attribute__((noinline)) void abortFromNamedFunction() {
  abort();
}

__attribute__((noinline)) int recurseWithoutEnd(int depth) {
  volatile char frame[512];
  if (!g_bottomless)
    return 0;
  frame[0] = static_cast<char>(depth);
  return recurseWithoutEnd(depth + 1) + frame[0];
}

__attribute__((noinline)) void crashInWorkerThread() {
  crashWithNullWrite();
}

__attribute__((noinline)) void overflowInArmedThread() {
  QBreakpadHandler::armCurrentThread();
  recurseWithoutEnd(0);
}

volatile int g_zero = 0;
volatile int g_seven = 7;

__attribute__((noinline)) int divideByZero() {
  return g_seven / g_zero;
}

__attribute__((noinline)) void runIllegalInstruction() {
  __builtin_trap();
}

// Touching a mapped page past the end of its file.
__attribute__((noinline)) void readPastMappedFile() {
  const int fd = memfd_create("crash_child", 0);
  if (fd < 0 || ftruncate(fd, 4096) != 0)
    exit(4);
  volatile char* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
  if (page == MAP_FAILED || ftruncate(fd, 0) != 0)
    exit(4);
  printf("%d\n", page[0]);
}

std::atomic<bool> g_heapForbidden{false};

void heapUsed() {
  static const char message[] = "heap used while crashing\n";
  if (write(STDERR_FILENO, message, sizeof message - 1) < 0) {
  }
  _exit(97);
}

std::atomic<bool> g_churning{false};

// Sizes past the per-thread cache and below the mmap threshold, so that
// most of the time goes inside the arena's locked paths.
__attribute__((noinline)) void churnHeap() {
  unsigned seed = 1;
  void* blocks[64] = {};
  for (unsigned i = 0;; ++i) {
    seed = seed * 1103515245u + 12345u;
    const unsigned slot = i % 64;
    free(blocks[slot]);
    blocks[slot] = malloc(2048 + seed % 60000);
    g_churning = true;
  }
}

// The helper is this process's only child at this point.
int helperPid() {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%d/children", getpid());
  FILE* f = fopen(path, "r");
  int pid = 0;
  if (!f || fscanf(f, "%d", &pid) != 1) {
    fprintf(stderr, "no helper found\n");
    exit(3);
  }
  fclose(f);
  return pid;
}

void killHelper() {
  const int pid = helperPid();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::atomic<int> g_waiting{0};

__attribute__((noinline)) void crashTogether() {
  ++g_waiting;
  while (g_waiting < 2) {
  }
  crashInWorkerThread();
}

} // namespace

// The heap as the handler finds it when a crash struck inside malloc: any
// use of it from then on would hang, here it ends the process loudly.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

__attribute__((visibility("default"))) void* malloc(size_t size) {
  if (g_heapForbidden)
    heapUsed();
  return __libc_malloc(size);
}
__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  if (g_heapForbidden)
    heapUsed();
  return __libc_calloc(count, size);
}
__attribute__((visibility("default"))) void* realloc(void* block, size_t size) {
  if (g_heapForbidden)
    heapUsed();
  return __libc_realloc(block, size);
}
__attribute__((visibility("default"))) void free(void* block) {
  if (g_heapForbidden && block)
    heapUsed();
  __libc_free(block);
}
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(
        stderr,
        "usage: crash_child "
        "segv|abort|fpe|ill|bus|overflow|threadoverflow|thread|together|heap|heapforbidden|nohelper|blocked|"
        "exit DUMP_PATH\n");
    return 2;
  }
  // No core files from the crashes on purpose.
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);

  QBreakpadHandler::instance()->setDumpPath(QString::fromLocal8Bit(argv[2]));
  printf("dump path: %s\n", qPrintable(QBreakpadHandler::instance()->dumpPath()));
  fflush(stdout);

  const QByteArray mode = argv[1];
  if (mode == "segv") {
    crashWithNullWrite();
  } else if (mode == "abort") {
    abortFromNamedFunction();
  } else if (mode == "fpe") {
    return divideByZero();
  } else if (mode == "ill") {
    runIllegalInstruction();
  } else if (mode == "bus") {
    readPastMappedFile();
  } else if (mode == "threadoverflow") {
    std::thread worker(overflowInArmedThread);
    worker.join();
  } else if (mode == "overflow") {
    return recurseWithoutEnd(0);
  } else if (mode == "thread") {
    std::thread worker(crashInWorkerThread);
    worker.join();
  } else if (mode == "together") {
    std::thread first(crashTogether);
    std::thread second(crashTogether);
    first.join();
    second.join();
  } else if (mode == "heap") {
    std::thread worker(churnHeap);
    while (!g_churning)
      usleep(1000);
    usleep(100000);
    pthread_kill(worker.native_handle(), SIGSEGV);
    worker.join();
  } else if (mode == "moved") {
    QBreakpadHandler::instance()->setDumpPath(QString::fromLocal8Bit(argv[2]) + "-moved");
    crashWithNullWrite();
  } else if (mode == "heapforbidden") {
    g_heapForbidden = true;
    crashWithNullWrite();
  } else if (mode == "nohelper") {
    killHelper();
    crashWithNullWrite();
  } else if (mode == "blocked") {
    // A file where the folder would be made: the report cannot be written.
    QFile blocker(QBreakpadHandler::instance()->dumpPath());
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    crashWithNullWrite();
  } else if (mode == "exit") {
    printf("helper: %d\n", helperPid());
  }
  return 0;
}
