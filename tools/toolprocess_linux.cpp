// Linux: the tool leads a process group of its own, made in the child
// between fork and exec; signals go to the whole group.
#include "toolprocess.h"

#include <csignal>
#include <unistd.h>

ToolProcess::ToolProcess() {
  connect(this, &QProcess::started, this, [this] { group = processId(); });
}

ToolProcess::~ToolProcess() {
  killGroup();
  // ~QProcess waits for the tool it kills.
}

void ToolProcess::setupChildProcess() {
  ::setpgid(0, 0);
}

void ToolProcess::terminateGroup() {
  if (group > 0)
    ::kill(-pid_t(group), SIGTERM);
}

void ToolProcess::killGroup() {
  if (group > 0)
    ::kill(-pid_t(group), SIGKILL);
}
