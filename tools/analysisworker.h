#pragma once

#include "analysistool.h"
#include "linecarry.h"

#include <QObject>
#include <QString>
#include <QTime>

#include <atomic>
#include <memory>

class ToolProcess;

// Runs the analysis tool on one source in a thread of its own and turns its
// output lines into samples. Created in the GUI thread, given its run by
// createAnalysis(), then moved to its thread, whose started() runs process().
class AnalysisWorker : public QObject {
  Q_OBJECT

public:
  // The tool runs this much longer than the measurement time.
  static constexpr int kExtraSeconds = 10;

  AnalysisWorker() = default;

  // Chooses the tool (analysisToolPath()) and its command for source
  // `ndiDevice` and `seconds` of measurement. False, and nothing to run, when
  // the name is blank or no tool is installed.
  bool createAnalysis(const QString& ndiDevice, int seconds);
  const ToolCommand& command() const { return toolCommand; }

  // Thread-safe: process() ends the tool and returns within a short wait.
  // A tool still running a few seconds past its time is ended the same way;
  // either way with everything it started.
  void requestStop() { *stopRequested = true; }
  // The same flag, for an owner that must be able to set it after the worker
  // has deleted itself.
  std::shared_ptr<std::atomic<bool>> stopFlag() const { return stopRequested; }

signals:
  void finished();
  // The tool could not start, or ended by itself in failure; the text names
  // why, for the user.
  void error(QString err);
  void gotVideoDataRate(QTime time, double rate);
  void gotVideoSize(QTime time, double min_value, double max_value, double avg_value);

public slots:
  void process();
  void quit() { requestStop(); }
  void readAnalysis();

private:
  void parseLine(const QString& line);
  void endTool(ToolProcess& tool);

  ToolCommand toolCommand;
  int toolSeconds = 0; // the time the tool is given
  LineCarry carry;
  std::shared_ptr<std::atomic<bool>> stopRequested = std::make_shared<std::atomic<bool>>(false);
};
