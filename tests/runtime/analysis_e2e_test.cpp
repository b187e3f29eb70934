// tavo-analysis and tavo-benchmark as the window runs them, against real
// tavo-source processes in this test's own network namespace. The figures
// are checked only where a fault the source made shows whatever the
// machine's speed (a stall makes a gap at least as long as itself).
#include "sourceprocess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

struct ToolRun {
  int exitCode = -1;
  QStringList lines;
  QString errors;
};

ToolRun runTool(const QString& program, const QStringList& args, int timeoutMs = 120000) {
  QProcess tool;
  tool.start(program, args);
  ToolRun run;
  if (!tool.waitForFinished(timeoutMs)) {
    tool.kill();
    tool.waitForFinished();
    return run;
  }
  run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
  run.lines = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  run.errors = QString::fromUtf8(tool.readAllStandardError());
  return run;
}

struct Receive {
  double min, max, avg;
};

// The "Video recv (mS)" lines of a run, in order.
QList<Receive> receiveLines(const QStringList& lines) {
  static const QRegularExpression line(
      "^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: Video recv \\(mS\\) Min=(\\S+) Max=(\\S+) Avg=(\\S+)$");
  QList<Receive> found;
  for (const QString& text : lines) {
    const QRegularExpressionMatch match = line.match(text);
    if (match.hasMatch())
      found << Receive{match.captured(1).toDouble(), match.captured(2).toDouble(),
                       match.captured(3).toDouble()};
  }
  return found;
}

int dataRateLines(const QStringList& lines) {
  static const QRegularExpression line(
      "^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: Video data rate \\(MBps\\) Avg=\\d+\\.\\d\\d$");
  int count = 0;
  for (const QString& text : lines)
    count += line.match(text).hasMatch();
  return count;
}

} // namespace

class AnalysisE2eTest : public QObject {
  Q_OBJECT

private slots:
  void help();
  void missingSourceFailsWithAMessage();
  void droppedFramesShowAsLongerGaps();
  void stallShowsAsOneLongGap();
  void benchmarkPrintsBothLines();
};

void AnalysisE2eTest::help() {
  const ToolRun analysis = runTool(TAVO_ANALYSIS_PROGRAM, {"--help"});
  QCOMPARE(analysis.exitCode, 0);
  QVERIFY(analysis.lines.join('\n').contains("/source:NAME"));
  const ToolRun benchmark = runTool(TAVO_BENCHMARK_PROGRAM, {"--help"});
  QCOMPARE(benchmark.exitCode, 0);
  QVERIFY(benchmark.lines.join('\n').contains("Results : N Streams of 1080p"));
  QCOMPARE(runTool(TAVO_ANALYSIS_PROGRAM, {"/time:3"}).exitCode, 2);
}

void AnalysisE2eTest::missingSourceFailsWithAMessage() {
  const ToolRun run = runTool(TAVO_ANALYSIS_PROGRAM, {"/source:NOBODY (here)", "/time:2"});
  QCOMPARE(run.exitCode, 1);
  QVERIFY2(run.errors.contains("no NDI source named \"NOBODY (here)\""), qPrintable(run.errors));
  QCOMPARE(dataRateLines(run.lines), 0);
}

void AnalysisE2eTest::droppedFramesShowAsLongerGaps() {
  SourceProcess source;
  QVERIFY2(source.start({"--name", "Q \"&\" Cam", "--size", "640x360", "--rate", "30", "--drop-every", "10"}),
           qPrintable(source.error()));
  const ToolRun run = runTool(TAVO_ANALYSIS_PROGRAM, {"/source:" + source.names().first(), "/time:6"});
  QCOMPARE(run.exitCode, 0);
  QVERIFY2(run.lines.value(0).startsWith("tavo-analysis: receiving"), qPrintable(run.lines.value(0)));
  // The built-in runtime counts the bytes it reads (run-isolated.sh pins it).
  QVERIFY2(run.lines.value(0).contains("data rate from the bytes received"), qPrintable(run.lines.value(0)));
  QCOMPARE(dataRateLines(run.lines), 6);
  const QList<Receive> receive = receiveLines(run.lines);
  QVERIFY(receive.size() >= 4);
  // Every tenth frame is missing: in most seconds the longest gap spans two
  // frame times (66.7 ms at 30 fps), far above one (33.3 ms).
  int withDrop = 0;
  for (const Receive& r : receive) {
    QVERIFY(r.min <= r.avg && r.avg <= r.max);
    withDrop += r.max > 50.0;
  }
  QVERIFY2(withDrop * 2 > receive.size(), qPrintable(run.lines.join('\n')));
}

void AnalysisE2eTest::stallShowsAsOneLongGap() {
  SourceProcess source;
  QVERIFY2(source.start({"--name", "stalling", "--size", "640x360", "--rate", "30", "--stall-at", "3:2000"}),
           qPrintable(source.error()));
  const ToolRun run = runTool(TAVO_ANALYSIS_PROGRAM, {"/source:" + source.names().first(), "/time:8"});
  QCOMPARE(run.exitCode, 0);
  const QList<Receive> receive = receiveLines(run.lines);
  double longest = 0;
  for (const Receive& r : receive)
    longest = std::max(longest, r.max);
  // Two seconds without frames: one gap at least that long.
  QVERIFY2(longest >= 2000.0, qPrintable(run.lines.join('\n')));
  // Seconds inside the stall report a data rate of 0 and no receive line.
  QVERIFY(run.lines.filter(QRegularExpression("Video data rate \\(MBps\\) Avg=0\\.00$")).size() >= 1);
}

void AnalysisE2eTest::benchmarkPrintsBothLines() {
  // Two streams at most: the lines the box reads, without loading every core.
  const ToolRun run = runTool(TAVO_BENCHMARK_PROGRAM, {"--max-streams", "2"}, 120000);
  QCOMPARE(run.exitCode, 0);
  QVERIFY(!run.lines.isEmpty());
  QVERIFY2(
      QRegularExpression("^Preparing : [1-9]\\d* CPU cores detected\\.$").match(run.lines.first()).hasMatch(),
      qPrintable(run.lines.join('\n')));
  QVERIFY2(QRegularExpression("^\\*\\*\\*\\* Results : \\d+ Streams of 1080p \\*\\*\\*\\*$")
               .match(run.lines.last())
               .hasMatch(),
           qPrintable(run.lines.join('\n')));
  qInfo("%s", qPrintable(run.lines.join('\n')));
}

QTEST_GUILESS_MAIN(AnalysisE2eTest)
#include "analysis_e2e_test.moc"
