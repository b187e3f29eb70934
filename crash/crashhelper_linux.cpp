#include "crashhelper.h"

#include "symbolizer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

// The helper is a child process forked when the handler is installed, idle
// until a crash. It reads the crashed process's modules from /proc/PID/maps
// and the ELF files on disk, so it sees libraries loaded after the fork too.

namespace {

const int kHelperTimeoutMs = 30000;        // generous: symbolising Qt's libraries on a busy machine
const uint32_t kRequestMagic = 0x54564352; // "TVCR"

struct HelperRequest {
  uint32_t magic;
  int32_t pid;
  int32_t count;
  int32_t exactCount;
  uint64_t addresses[kCrashMaxFrames];
  char reportPath[PATH_MAX + 64];
};

int g_helperSocket = -1;
pid_t g_helperPid = -1;
HelperRequest g_request; // owned by the one thread writing a report

// The helper's life: one request per crash, until the process's end closes
// the socket.
[[noreturn]] void helperMain(int socket) {
  signal(SIGINT, SIG_IGN); // a terminal's Ctrl-C is for the program
  signal(SIGQUIT, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  // Symbols come from local files only, never from a debuginfod server.
  unsetenv("DEBUGINFOD_URLS");
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    // Holding none of the program's output pipes open.
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  if (socket != 3) {
    dup2(socket, 3);
    socket = 3;
  }
  syscall(SYS_close_range, 4U, ~0U, 0U);

  static HelperRequest request;
  for (;;) {
    const ssize_t n = recv(socket, &request, sizeof request, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      _exit(0);
    bool ok = false;
    if (n == static_cast<ssize_t>(sizeof request) && request.magic == kRequestMagic && request.count >= 0 &&
        request.count <= kCrashMaxFrames) {
      request.reportPath[sizeof request.reportPath - 1] = '\0';
      const int fd = open(request.reportPath, O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd >= 0) {
        ok = writeSymbolizedFrames(fd, request.pid, request.addresses, request.count, request.exactCount);
        ok = close(fd) == 0 && ok;
      }
    }
    const char answer = ok ? 'Y' : 'N';
    send(socket, &answer, 1, MSG_NOSIGNAL);
  }
}

} // namespace

void startCrashHelper() {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
    return;
  const pid_t pid = fork();
  if (pid == 0) {
    close(sockets[0]);
    helperMain(sockets[1]);
  }
  close(sockets[1]);
  if (pid < 0) {
    close(sockets[0]);
    return;
  }
  g_helperSocket = sockets[0];
  g_helperPid = pid;
}

// Hands the frames to the helper; true once it has appended them.
bool symbolizeInCrashHelper(const char* reportPath, const uint64_t* addresses, int count, int exactCount) {
  if (g_helperSocket < 0)
    return false;
  g_request.magic = kRequestMagic;
  g_request.pid = getpid();
  g_request.count = count;
  g_request.exactCount = exactCount;
  memcpy(g_request.addresses, addresses, sizeof(uint64_t) * static_cast<size_t>(count));
  strncpy(g_request.reportPath, reportPath, sizeof g_request.reportPath - 1);
  g_request.reportPath[sizeof g_request.reportPath - 1] = '\0';
  ssize_t sent;
  do {
    sent = send(g_helperSocket, &g_request, sizeof g_request, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof g_request))
    return false;

  struct timespec begin;
  clock_gettime(CLOCK_MONOTONIC, &begin);
  for (;;) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsedMs =
        (now.tv_sec - begin.tv_sec) * 1000LL + (now.tv_nsec - begin.tv_nsec) / 1000000;
    if (elapsedMs >= kHelperTimeoutMs)
      break;
    struct pollfd pfd = {g_helperSocket, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(kHelperTimeoutMs - elapsedMs));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      break;
    char answer = 0;
    const ssize_t n = recv(g_helperSocket, &answer, 1, 0);
    if (n < 0 && errno == EINTR)
      continue;
    return n == 1 && answer == 'Y';
  }
  // Stuck: stop it before it appends into the raw frames.
  kill(g_helperPid, SIGKILL);
  return false;
}
