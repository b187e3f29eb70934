#include "analysisworker.h"

#include "analysisoutput.h"
#include "toolprocess.h"
#include "toolstexts.h"

#include <QElapsedTimer>

namespace {

// The worker looks at its stop flag this often while the tool runs.
constexpr int kWaitSliceMs = 100;
constexpr int kStartTimeoutMs = 10000;
constexpr int kEndTimeoutMs = 3000;
// A tool still running this long after its own time is over is stopped.
constexpr int kOverrunSeconds = 5;
// The tool's error output is read as it comes and only its end is kept.
constexpr int kKeptErrorBytes = 64 * 1024;
// The last part of the tool's error output shown to the user.
constexpr int kShownErrorChars = 400;

void keepEnd(QByteArray& kept, const QByteArray& more) {
  kept += more.right(kKeptErrorBytes);
  if (kept.size() > kKeptErrorBytes)
    kept.remove(0, kept.size() - kKeptErrorBytes);
}

} // namespace

bool AnalysisWorker::createAnalysis(const QString& ndiDevice, int seconds) {
  toolCommand = ToolCommand();
  if (ndiDevice.trimmed().isEmpty())
    return false;
  const QString tool = analysisToolPath();
  if (tool.isEmpty())
    return false;
  toolSeconds = seconds + kExtraSeconds;
  toolCommand = analysisCommand(tool, ndiDevice, toolSeconds);
  return true;
}

void AnalysisWorker::process() {
  ToolProcess tool; // lives in this thread; the reads run inside the waits below
  QByteArray errors;
  connect(&tool, &QProcess::readyReadStandardOutput, this, &AnalysisWorker::readAnalysis);
  connect(&tool, &QProcess::readyReadStandardError, this,
          [&] { keepEnd(errors, tool.readAllStandardError()); });
  tool.setProgram(toolCommand.program);
  tool.setArguments(toolCommand.arguments);
  tool.start(QIODevice::ReadOnly);
  if (!tool.waitForStarted(kStartTimeoutMs)) {
    emit error(ToolsTexts::cannotStart(toolCommand.program, tool.errorString()));
    emit finished();
    return;
  }
  QElapsedTimer running;
  running.start();
  bool overran = false;
  while (tool.state() != QProcess::NotRunning) {
    overran = running.elapsed() > (toolSeconds + kOverrunSeconds) * 1000LL;
    if (*stopRequested || overran) {
      endTool(tool);
      break;
    }
    tool.waitForFinished(kWaitSliceMs);
  }
  tool.killGroup(); // what the tool started and left running
  const QByteArray rest = tool.readAllStandardOutput();
  for (const QString& line : carry.feed(rest))
    parseLine(line);
  parseLine(carry.finish());
  keepEnd(errors, tool.readAllStandardError());

  if (*stopRequested) {
    // Ended on request: nothing to report.
  } else if (overran) {
    emit error(ToolsTexts::overran(toolSeconds, kOverrunSeconds));
  } else if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
    QString why = QString::fromLocal8Bit(errors).trimmed().right(kShownErrorChars);
    if (why.isEmpty())
      why = tool.exitStatus() != QProcess::NormalExit ? ToolsTexts::crashed()
                                                      : ToolsTexts::exitStatus(tool.exitCode());
    emit error(ToolsTexts::endedEarly(why));
  }
  emit finished();
}

// Asked to end, then made to, with everything the tool started.
void AnalysisWorker::endTool(ToolProcess& tool) {
  tool.terminateGroup();
  if (!tool.waitForFinished(kEndTimeoutMs)) {
    tool.killGroup();
    tool.waitForFinished(kEndTimeoutMs);
  }
}

void AnalysisWorker::readAnalysis() {
  auto* tool = qobject_cast<QProcess*>(sender());
  if (!tool)
    return;
  for (const QString& line : carry.feed(tool->readAllStandardOutput()))
    parseLine(line);
}

void AnalysisWorker::parseLine(const QString& line) {
  if (line.isEmpty())
    return;
  const QTime time = parseTime(line);
  if (!time.isValid())
    return;
  double rate = 0;
  if (parseDataRate(line, &rate))
    emit gotVideoDataRate(time, rate);
  double min = 0, max = 0, avg = 0;
  if (parseVideoRecv(line, &min, &max, &avg))
    emit gotVideoSize(time, min, max, avg);
}
