// Windows: the tool runs in a job object that ends every process in it when
// it is closed; processes that the tool starts belong to its job.
#include "toolprocess.h"

#include <windows.h>

namespace {

HANDLE job(qint64 group) {
  return reinterpret_cast<HANDLE>(group);
}

} // namespace

ToolProcess::ToolProcess() {
  connect(this, &QProcess::started, this, [this] {
    const HANDLE created = CreateJobObjectW(nullptr, nullptr);
    if (!created)
      return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    const HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(processId()));
    if (process && AssignProcessToJobObject(created, process))
      group = reinterpret_cast<qint64>(created);
    else
      CloseHandle(created);
    if (process)
      CloseHandle(process);
  });
}

ToolProcess::~ToolProcess() {
  killGroup();
  if (group)
    CloseHandle(job(group));
}

void ToolProcess::setupChildProcess() {}

void ToolProcess::terminateGroup() {
  terminate(); // a console program has no gentler way; killGroup follows
}

void ToolProcess::killGroup() {
  if (group)
    TerminateJobObject(job(group), 1);
  else
    kill();
}
