#include "analysisworker.h"

#include "analysisoutput.h"
#include "toolstexts.h"

#include <QProcess>

namespace {

// The worker looks at its stop flag this often while the tool runs.
constexpr int kWaitSliceMs = 100;
constexpr int kStartTimeoutMs = 10000;
constexpr int kEndTimeoutMs = 3000;
// The last part of the tool's error output shown to the user.
constexpr int kShownErrorChars = 400;

} // namespace

bool AnalysisWorker::createAnalysis(const QString& ndiDevice, int seconds) {
  toolCommand = ToolCommand();
  if (ndiDevice.trimmed().isEmpty())
    return false;
  const QString tool = analysisToolPath();
  if (tool.isEmpty())
    return false;
  toolCommand = analysisCommand(tool, ndiDevice, seconds + kExtraSeconds);
  return true;
}

void AnalysisWorker::process() {
  QProcess tool; // lives in this thread; readAnalysis runs inside the waits below
  connect(&tool, &QProcess::readyReadStandardOutput, this, &AnalysisWorker::readAnalysis);
  tool.setProgram(toolCommand.program);
  tool.setArguments(toolCommand.arguments);
  tool.start(QIODevice::ReadOnly);
  if (!tool.waitForStarted(kStartTimeoutMs)) {
    emit error(ToolsTexts::cannotStart(toolCommand.program, tool.errorString()));
    emit finished();
    return;
  }
  while (tool.state() != QProcess::NotRunning) {
    if (*stopRequested) {
      endTool(tool);
      break;
    }
    tool.waitForFinished(kWaitSliceMs);
  }
  const QByteArray rest = tool.readAllStandardOutput();
  for (const QString& line : carry.feed(rest))
    parseLine(line);
  parseLine(carry.finish());

  if (!*stopRequested && (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)) {
    QString why = QString::fromLocal8Bit(tool.readAllStandardError()).trimmed().right(kShownErrorChars);
    if (why.isEmpty())
      why = tool.exitStatus() != QProcess::NormalExit ? ToolsTexts::crashed()
                                                      : ToolsTexts::exitStatus(tool.exitCode());
    emit error(ToolsTexts::endedEarly(why));
  }
  emit finished();
}

void AnalysisWorker::endTool(QProcess& tool) {
  tool.terminate();
  if (!tool.waitForFinished(kEndTimeoutMs)) {
    tool.kill();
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
