#pragma once

#include <QProcess>

// A tool's process in a group of its own (Linux: a process group; Windows: a
// job object), so that ending it ends whatever it started too: no shell's
// child or relay's tool outlives it. One file per platform
// (toolprocess_linux.cpp, toolprocess_windows.cpp).
class ToolProcess : public QProcess {
public:
  ToolProcess();
  // Kills whatever is left of the group.
  ~ToolProcess() override;

  // Asks the tool and the rest of its group to end (SIGTERM).
  void terminateGroup();
  // Ends the tool and the rest of its group at once (SIGKILL); also after
  // the tool itself has ended, for what it left behind.
  void killGroup();

protected:
  void setupChildProcess() override;

private:
  qint64 group = 0; // the group's id (Linux) or job handle (Windows), 0 before the start
};
