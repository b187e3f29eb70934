/*
 * A signal handler may not call into Qt, so its byte wakes a socket notifier, and readSignal emits
 * from the event loop instead.
 */
#include "stopsignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Async-signal-safe: one write, errno kept.
void onStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

} // namespace

StopSignals::StopSignals() {
  // Non-blocking, so a full pipe cannot stall the handler and the loop in readSignal ends once the
  // pipe is empty.
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, &StopSignals::readSignal);
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals() {
  // Default actions return before the pipe closes, so no later signal runs the handler on a closed
  // descriptor.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  delete notifier;
  for (int& fd : signalPipe) {
    if (fd >= 0)
      ::close(fd);
    fd = -1;
  }
}

void StopSignals::readSignal() {
  char bytes[16];
  while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
  }
  if (requested)
    return;
  requested = true;
  emit stopRequested();
}
