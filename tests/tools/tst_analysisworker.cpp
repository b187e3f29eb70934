// The analysis runner against small scripts that stand in for the tool:
// the arguments it passes, output split between reads, a tool that cannot
// start or fails, a stop while the tool still runs, and tools that flood
// their error output or never end.
#include "processgone.h"
#include "tools/analysisworker.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class AnalysisWorkerTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();
  void nothingToRunWithoutNameOrTool();
  void sourceNameReachesTheToolAsOneArgument();
  void lineSplitBetweenReadsReadsWhole();
  void toolThatCannotStart();
  void failingToolSaysWhy();
  void stopEndsTheToolAtOnce();
  void errorFloodKeepsOnlyItsEnd();
  void toolPastItsTimeIsEndedWithItsChildren();

private:
  // A tool script with the given body; TAVO_ANALYSIS_TOOL names it.
  QString tool(const QString& name, const QByteArray& body, bool executable = true);
  // Runs the worker in a thread of its own as the window does; returns once
  // it has finished (or the wait gave up).
  bool run(AnalysisWorker* worker, QThread* thread);

  QTemporaryDir dir;
};

void AnalysisWorkerTest::initTestCase() {
  QVERIFY(dir.isValid());
  qRegisterMetaType<QTime>();
}

void AnalysisWorkerTest::cleanup() {
  qunsetenv("TAVO_ANALYSIS_TOOL");
}

QString AnalysisWorkerTest::tool(const QString& name, const QByteArray& body, bool executable) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    qFatal("cannot write %s", qPrintable(path));
  file.write("#!/bin/sh\n" + body);
  file.close();
  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
  if (executable)
    permissions |= QFile::ExeOwner;
  file.setPermissions(permissions);
  qputenv("TAVO_ANALYSIS_TOOL", path.toUtf8());
  return path;
}

bool AnalysisWorkerTest::run(AnalysisWorker* worker, QThread* thread) {
  QSignalSpy done(worker, &AnalysisWorker::finished);
  worker->moveToThread(thread);
  connect(thread, &QThread::started, worker, &AnalysisWorker::process);
  // Direct: the test thread is blocked in wait() when the signal comes.
  connect(worker, &AnalysisWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
  thread->start();
  const bool finished = done.count() > 0 || done.wait(60000);
  thread->wait(60000);
  return finished;
}

void AnalysisWorkerTest::nothingToRunWithoutNameOrTool() {
  tool("any", "exit 0\n");
  AnalysisWorker worker;
  QVERIFY(!worker.createAnalysis("   ", 60));
  QVERIFY(worker.command().program.isEmpty());
  qputenv("TAVO_ANALYSIS_TOOL", dir.filePath("missing").toUtf8());
  QVERIFY(!worker.createAnalysis("CAM", 60));
}

void AnalysisWorkerTest::sourceNameReachesTheToolAsOneArgument() {
  const QString args = dir.filePath("args");
  const QString name = QStringLiteral("HOST (Q \"&\" Cam; touch %1/pwned) $(id) `id` | x").arg(dir.path());
  tool("args-tool",
       QByteArray("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '") + args.toUtf8() + "'\n");
  AnalysisWorker worker;
  QVERIFY(worker.createAnalysis(name, 120));
  QThread thread;
  QVERIFY(run(&worker, &thread));
  QFile file(args);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  QCOMPARE(lines, (QStringList{"/source:" + name, "/time:130"}));
  QVERIFY(!QFile::exists(dir.filePath("pwned")));
}

void AnalysisWorkerTest::lineSplitBetweenReadsReadsWhole() {
  // The pause makes the two halves arrive in two reads.
  tool("split-tool", "printf '10:15:30.250: Video data rate (MBps) Avg=12'\n"
                     "sleep 1\n"
                     "printf '.5\\n10:15:31.000: Video recv (mS) Min=10.1 Max=20.2 Avg=15'\n");
  AnalysisWorker worker;
  QVERIFY(worker.createAnalysis("CAM", 60));
  QSignalSpy rates(&worker, &AnalysisWorker::gotVideoDataRate);
  QSignalSpy sizes(&worker, &AnalysisWorker::gotVideoSize);
  QThread thread;
  QVERIFY(run(&worker, &thread));
  QCOMPARE(rates.count(), 1);
  QCOMPARE(rates[0][0].toTime(), QTime(10, 15, 30, 250));
  QCOMPARE(rates[0][1].toDouble(), 12.5);
  // The last line had no line end: it still counts once the output ends.
  QCOMPARE(sizes.count(), 1);
  QCOMPARE(sizes[0][1].toDouble(), 10.1);
  QCOMPARE(sizes[0][2].toDouble(), 20.2);
  QCOMPARE(sizes[0][3].toDouble(), 15.0);
}

void AnalysisWorkerTest::toolThatCannotStart() {
  tool("not-executable", "exit 0\n", false);
  AnalysisWorker worker;
  QVERIFY(worker.createAnalysis("CAM", 60));
  QSignalSpy errors(&worker, &AnalysisWorker::error);
  QThread thread;
  QVERIFY(run(&worker, &thread));
  QCOMPARE(errors.count(), 1);
  QVERIFY2(errors[0][0].toString().contains("could not be started"), qPrintable(errors[0][0].toString()));
}

void AnalysisWorkerTest::failingToolSaysWhy() {
  tool("failing-tool", "echo 'tavo-analysis: no NDI source named \"CAM\" found' >&2\nexit 1\n");
  AnalysisWorker worker;
  QVERIFY(worker.createAnalysis("CAM", 60));
  QSignalSpy errors(&worker, &AnalysisWorker::error);
  QThread thread;
  QVERIFY(run(&worker, &thread));
  QCOMPARE(errors.count(), 1);
  QVERIFY2(errors[0][0].toString().contains("no NDI source named \"CAM\" found"),
           qPrintable(errors[0][0].toString()));
}

void AnalysisWorkerTest::stopEndsTheToolAtOnce() {
  const QString pidFile = dir.filePath("pid");
  tool("long-tool", QByteArray("echo $$ > '") + pidFile.toUtf8() +
                        "'\necho '10:15:30.250: Video data rate (MBps) Avg=1'\nexec sleep 600\n");
  AnalysisWorker worker;
  QVERIFY(worker.createAnalysis("CAM", 600));
  QSignalSpy rates(&worker, &AnalysisWorker::gotVideoDataRate);
  QSignalSpy done(&worker, &AnalysisWorker::finished);
  QSignalSpy errors(&worker, &AnalysisWorker::error);
  QThread thread;
  worker.moveToThread(&thread);
  connect(&thread, &QThread::started, &worker, &AnalysisWorker::process);
  connect(&worker, &AnalysisWorker::finished, &thread, &QThread::quit, Qt::DirectConnection);
  thread.start();
  QVERIFY(rates.wait(30000));
  worker.requestStop();
  QVERIFY(done.wait(30000)); // long before the tool's 600 s are over
  QVERIFY(thread.wait(30000));
  QCOMPARE(errors.count(), 0); // ended on request: no failure to report
  QFile file(pidFile);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray pid = file.readAll().trimmed();
  QVERIFY(!pid.isEmpty());
  QVERIFY2(!QFileInfo::exists("/proc/" + pid), "the tool outlived its worker");
}

void AnalysisWorkerTest::errorFloodKeepsOnlyItsEnd() {
  // 512 MiB of error output, then the reason: kept whole, it would be
  // hundreds of megabytes in this process.
  tool("flooding-tool", "yes 'tavo-analysis: noise' | head -c 536870912 >&2\n"
                        "echo 'tavo-analysis: the last words' >&2\nexit 1\n");
  AnalysisWorker worker;
  QVERIFY(worker.createAnalysis("CAM", 60));
  QSignalSpy errors(&worker, &AnalysisWorker::error);
  QThread thread;
  QVERIFY(run(&worker, &thread));
  QCOMPARE(errors.count(), 1);
  QVERIFY2(errors[0][0].toString().endsWith("tavo-analysis: the last words"),
           qPrintable(errors[0][0].toString()));
}

void AnalysisWorkerTest::toolPastItsTimeIsEndedWithItsChildren() {
  // Deaf to SIGTERM, like the child it leaves behind: only the kill of its
  // whole group after its 10 seconds and a few more ends both.
  const QString toolPid = dir.filePath("tool.pid");
  const QString childPid = dir.filePath("child.pid");
  tool("endless-tool", "trap '' TERM\necho $$ > '" + toolPid.toUtf8() +
                           "'\n(trap '' TERM; exec sleep 600) &\n" + "echo $! > '" + childPid.toUtf8() +
                           "'\nwhile :; do sleep 1; done\n");
  AnalysisWorker worker;
  QVERIFY(worker.createAnalysis("CAM", 0));
  QCOMPARE(worker.command().arguments.last(), QString("/time:10"));
  QSignalSpy errors(&worker, &AnalysisWorker::error);
  QThread thread;
  QVERIFY(run(&worker, &thread));
  QCOMPARE(errors.count(), 1);
  QVERIFY2(errors[0][0].toString().contains("still running 5 seconds after the 10 seconds it was given"),
           qPrintable(errors[0][0].toString()));
  QVERIFY2(processGone(toolPid), "the tool outlived its worker");
  QTRY_VERIFY2_WITH_TIMEOUT(processGone(childPid), "the tool's child outlived it", 30000);
}

QTEST_GUILESS_MAIN(AnalysisWorkerTest)
#include "tst_analysisworker.moc"
