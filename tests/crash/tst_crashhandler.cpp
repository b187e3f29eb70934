/*
 * Crashes a separate program, CRASH_CHILD, in many ways and checks from outside what the crash
 * handler left behind: the ending signal, the lines on stderr and the report file. Nearly every
 * test gives the child a fresh temporary directory, starts it through runChild and then has
 * singleReport find and read the report, from which section cuts the part to be matched. The modes
 * and function names used here must agree with crashchild.cpp. Only the last test calls the
 * handler inside this process.
 */
#include "crash/qbreakpadhandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace {

const int kChildWaitMs = 180000; // a crash is symbolised by a helper process; slow machines

struct ChildRun {
  bool finished = false;
  bool crashed = false;
  int signal = 0; // the exit code unless crashed
  QString out;
  QString err;
};

// Blocks until the child has ended, and returns a result even if it hung or could not be started;
// both show as finished being false.
ChildRun runChild(const QString& mode, const QString& dumpPath, const QString& workingDir) {
  QProcess child;
  child.setWorkingDirectory(workingDir);
  child.start(QStringLiteral(CRASH_CHILD), {mode, dumpPath});
  ChildRun run;
  run.finished = child.waitForFinished(kChildWaitMs);
  if (!run.finished) {
    // A child killed here also counts as crashed, so tests check finished before they trust
    // crashed or signal. The second wait collects the killed process before its output is read.
    child.kill();
    child.waitForFinished(kChildWaitMs);
  }
  run.crashed = child.exitStatus() == QProcess::CrashExit;
  run.signal = child.exitCode(); // the signal number when crashed
  run.out = QString::fromLocal8Bit(child.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(child.readAllStandardError());
  return run;
}

// A lower-case GUID in 8-4-4-4-12 digits with the suffix .dmp, anchored so that nothing else may
// stand around it.
const QRegularExpression
    kReportName(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.dmp$"));

// The one report in folder, checked against the success line; empty on failure.
QString singleReport(const QString& folder, const ChildRun& run) {
  // Hidden files are listed too, so a stray dot file counts as a second entry. A folder that
  // doesn't exist gives an empty list and fails the same way.
  const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
  if (entries.size() != 1) {
    qWarning() << "reports in" << folder << entries;
    return QString();
  }
  if (!kReportName.match(entries[0]).hasMatch()) {
    qWarning() << "report name" << entries[0];
    return QString();
  }
  // The success line names the path without its suffix, so the four characters of ".dmp" are
  // dropped.
  const QString guidPath = folder + QLatin1Char('/') + entries[0].chopped(4);
  const QString successLine =
      QStringLiteral("Succeed to write minidump, dump path: ") + guidPath + QStringLiteral("\n\n");
  // Searched for anywhere in stderr, as the child may have written other lines there.
  if (!run.err.contains(successLine)) {
    qWarning() << "stderr" << run.err << "lacks" << successLine;
    return QString();
  }
  QFile file(folder + QLatin1Char('/') + entries[0]);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(file.readAll());
}

// False once the process has ended, even while it waits to be reaped.
bool processRunning(const QString& pid) {
  QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
  if (!stat.open(QIODevice::ReadOnly))
    return false;
  const QByteArray text = stat.readAll();
  // The state letter follows the program name in parentheses, and that name may itself hold spaces
  // or parentheses, hence the search from the end. In "42 (crash_child) Z 1" the last ')' is at 15
  // and the state 'Z' at 17. Text too short for a state counts as ended.
  const int close = text.lastIndexOf(')');
  const char state = close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 'X';
  return state != 'Z' && state != 'X';
}

// Returns the text from the title up to the next blank line, or to the end of the report if none
// follows. The newline of the last line is cut off, so a pattern ending in \n can't match that
// line. A missing title gives an empty string, which makes the caller's match fail.
QString section(const QString& report, const QString& title) {
  const int begin = report.indexOf(title);
  if (begin < 0)
    return QString();
  const int end = report.indexOf(QStringLiteral("\n\n"), begin);
  return report.mid(begin, end < 0 ? -1 : end - begin);
}

} // namespace

class TestCrashHandler : public QObject {
  Q_OBJECT
private slots:
  void crashLeavesOneReport_data();
  void crashLeavesOneReport();
  void reportWithoutHelper();
  void blockedFolderReportsFailure();
  void helperEndsWithProgram();
  void relativePathNextToExecutable();
  void laterPathTakesOver();
  void uncreatableFolderInstallsNoHandler();
  void instanceIsCreatedOnce();
};

// The signal line is matched as a substring, so rows may leave out its later details. An empty
// fault line means that it isn't checked.
void TestCrashHandler::crashLeavesOneReport_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<int>("signal");
  QTest::addColumn<QString>("signalLine");
  QTest::addColumn<QString>("function");
  QTest::addColumn<QString>("faultLine");

  // The address 0x18 is the one g_faultAddress holds in crashchild.cpp.
  QTest::newRow("invalid write") << "segv" << SIGSEGV << "Signal: 11 (SIGSEGV), SEGV_MAPERR"
                                 << "crashWithNullWrite()"
                                 << "Fault address: 0x0000000000000018";
  QTest::newRow("abort") << "abort" << SIGABRT << "Signal: 6 (SIGABRT)"
                         << "abortFromNamedFunction()"
                         << "";
  QTest::newRow("division by zero") << "fpe" << SIGFPE << "Signal: 8 (SIGFPE), FPE_INTDIV"
                                    << "divideByZero()"
                                    << "";
  QTest::newRow("illegal instruction") << "ill" << SIGILL << "Signal: 4 (SIGILL), ILL_ILLOPN"
                                       << "runIllegalInstruction()"
                                       << "";
  QTest::newRow("mapped file gone") << "bus" << SIGBUS << "Signal: 7 (SIGBUS), BUS_ADRERR"
                                    << "readPastMappedFile()"
                                    << "";
  // The thread calls armCurrentThread() before it recurses, unlike the plain overflow below, which
  // runs on the main thread.
  QTest::newRow("stack overflow in an armed thread") << "threadoverflow" << SIGSEGV << "Signal: 11 (SIGSEGV)"
                                                     << "recurseWithoutEnd(int)"
                                                     << "";
  QTest::newRow("stack overflow") << "overflow" << SIGSEGV << "Signal: 11 (SIGSEGV)"
                                  << "recurseWithoutEnd(int)"
                                  << "";
  QTest::newRow("second thread") << "thread" << SIGSEGV << "Signal: 11 (SIGSEGV)"
                                 << "crashInWorkerThread()"
                                 << "";
  // Both threads wait for each other and then crash, yet singleReport accepts just one file.
  QTest::newRow("two threads at once") << "together" << SIGSEGV << "Signal: 11 (SIGSEGV), SEGV_MAPERR"
                                       << "crashInWorkerThread()"
                                       << "";
  // From the moment of the crash, the child's own malloc and free end it with _exit(97). Heap use
  // by the handler would therefore show as a normal exit and fail the check of run.crashed.
  QTest::newRow("heap unusable") << "heapforbidden" << SIGSEGV << "Signal: 11 (SIGSEGV), SEGV_MAPERR"
                                 << "crashWithNullWrite()"
                                 << "";
  // The signal comes from pthread_kill while the worker is busy in malloc and free, so the line
  // names a sender instead of a bad address.
  QTest::newRow("busy heap") << "heap" << SIGSEGV << "Signal: 11 (SIGSEGV), sent by the process itself"
                             << "churnHeap()"
                             << "";
}

void TestCrashHandler::crashLeavesOneReport() {
  QFETCH(QString, mode);
  QFETCH(int, signal);
  QFETCH(QString, signalLine);
  QFETCH(QString, function);
  QFETCH(QString, faultLine);

  QTemporaryDir work;
  QVERIFY(work.isValid());
  const QString folder = work.path() + QStringLiteral("/crashes");
  const ChildRun run = runChild(mode, folder, work.path());
  QVERIFY2(run.finished, "the crashing child hung");
  QVERIFY2(run.crashed, qPrintable(run.err));
  QCOMPARE(run.signal, signal);

  const QString report = singleReport(folder, run);
  QVERIFY(!report.isEmpty());
  QVERIFY2(report.contains(signalLine), qPrintable(report));
  if (!faultLine.isEmpty())
    QVERIFY2(report.contains(faultLine), qPrintable(report));

  // The function is named with its source file and line.
  const QString backtrace = section(report, QStringLiteral("Backtrace of the crashing thread:"));
  // The function name is escaped for its parentheses, and the word boundary keeps a longer name
  // with the same ending from matching. Text before it on the line, such as a namespace, is
  // allowed.
  const QRegularExpression frame(QStringLiteral(" in [^\\n]*\\b") + QRegularExpression::escape(function) +
                                 QStringLiteral(" at \\S*crashchild\\.cpp:\\d+"));
  QVERIFY2(frame.match(backtrace).hasMatch(), qPrintable(report));

  const QString modules = section(report, QStringLiteral("Loaded modules:"));
  QVERIFY2(QRegularExpression(QStringLiteral("0x[0-9a-f]{16}-0x[0-9a-f]{16} \\S*/crash_child\\n"))
               .match(modules)
               .hasMatch(),
           qPrintable(report));
  // Shared libraries must be listed as well as the program itself.
  QVERIFY2(modules.contains(QStringLiteral("libc.so")), qPrintable(report));
}

// With the symbolising helper gone, the report still holds the raw frames.
void TestCrashHandler::reportWithoutHelper() {
  QTemporaryDir work;
  QVERIFY(work.isValid());
  const QString folder = work.path() + QStringLiteral("/crashes");
  const ChildRun run = runChild(QStringLiteral("nohelper"), folder, work.path());
  QVERIFY2(run.finished, "the crashing child hung");
  QVERIFY2(run.crashed, qPrintable(run.err));
  QCOMPARE(run.signal, SIGSEGV);

  const QString report = singleReport(folder, run);
  QVERIFY(!report.isEmpty());
  const QString backtrace = section(report, QStringLiteral("Backtrace of the crashing thread:"));
  // Frame 0 is expected as address, module and offset, with no function name or source line.
  QVERIFY2(QRegularExpression(QStringLiteral("#0  0x[0-9a-f]{16} in \\S*/crash_child \\+0x[0-9a-f]+\\n"))
               .match(backtrace)
               .hasMatch(),
           qPrintable(report));
  QVERIFY2(report.contains(QStringLiteral("Loaded modules:")), qPrintable(report));
}

// The child puts a plain file where the folder should go after the path was set, so the failure
// arises only while the report is being written. The program must still die of its original
// signal.
void TestCrashHandler::blockedFolderReportsFailure() {
  QTemporaryDir work;
  QVERIFY(work.isValid());
  const QString folder = work.path() + QStringLiteral("/crashes");
  const ChildRun run = runChild(QStringLiteral("blocked"), folder, work.path());
  QVERIFY2(run.finished, "the crashing child hung");
  QVERIFY(run.crashed);
  QCOMPARE(run.signal, SIGSEGV);
  // The multiline option lets ^ match at the start of any line of stderr, not just the first.
  const QRegularExpression failure(
      QStringLiteral("^Failed to write minidump, dump path: ") + QRegularExpression::escape(folder) +
          QStringLiteral("/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\n\\n"),
      QRegularExpression::MultilineOption);
  QVERIFY2(failure.match(run.err).hasMatch(), qPrintable(run.err));
}

// The symbolising helper must not outlive a program that ends normally.
void TestCrashHandler::helperEndsWithProgram() {
  QTemporaryDir work;
  QVERIFY(work.isValid());
  const ChildRun run =
      runChild(QStringLiteral("exit"), work.path() + QStringLiteral("/crashes"), work.path());
  QVERIFY(run.finished);
  QVERIFY(!run.crashed);
  // No crash, no folder: it is made when a report is written.
  QVERIFY(!QFileInfo::exists(work.path() + QStringLiteral("/crashes")));
  const QRegularExpressionMatch helper = QRegularExpression(QStringLiteral("helper: (\\d+)")).match(run.out);
  QVERIFY2(helper.hasMatch(), qPrintable(run.out + run.err));
  // The helper isn't a child of this test and can't be waited for, so its state is polled for up
  // to 30 seconds.
  QTRY_VERIFY_WITH_TIMEOUT(!processRunning(helper.captured(1)), 30000);
}

void TestCrashHandler::relativePathNextToExecutable() {
  QTemporaryDir work;
  QVERIFY(work.isValid());
  // This folder lies beside the executable and not in the temporary directory, so the process id
  // keeps concurrent runs apart.
  const QString name = QStringLiteral("crashes-%1").arg(QCoreApplication::applicationPid());
  const QString expected = QFileInfo(QStringLiteral(CRASH_CHILD)).canonicalPath() + QLatin1Char('/') + name;
  // Leftovers under the same process id would spoil the count of reports.
  QDir(expected).removeRecursively();

  // The "/sub/.." tail must be resolved away: "crashes-42/sub/.." has to end up as "crashes-42".
  const ChildRun run = runChild(QStringLiteral("segv"), name + QStringLiteral("/sub/.."), work.path());
  QVERIFY2(run.finished, "the crashing child hung");
  const QString report = singleReport(expected, run);
  // Removed ahead of the checks, because a failing check returns at once and would leave the
  // folder behind.
  QDir(expected).removeRecursively();
  QCOMPARE(run.out, QStringLiteral("dump path: ") + expected + QLatin1Char('\n'));
  QVERIFY(!report.isEmpty());
  // An empty working directory shows that the relative path was not resolved against it.
  QVERIFY(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void TestCrashHandler::laterPathTakesOver() {
  QTemporaryDir work;
  QVERIFY(work.isValid());
  const QString folder = work.path() + QStringLiteral("/crashes");
  const ChildRun run = runChild(QStringLiteral("moved"), folder, work.path());
  QVERIFY2(run.finished, "the crashing child hung");
  QVERIFY(!singleReport(folder + QStringLiteral("-moved"), run).isEmpty());
  // Holds whether the first folder is empty or was never made.
  QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

void TestCrashHandler::uncreatableFolderInstallsNoHandler() {
  QTemporaryDir work;
  QVERIFY(work.isValid());
  QFile blocker(work.path() + QStringLiteral("/blocker"));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The parent of this folder is a regular file, so the folder can't be created.
  const QString folder = blocker.fileName() + QStringLiteral("/crashes");

  const ChildRun run = runChild(QStringLiteral("segv"), folder, work.path());
  QVERIFY2(run.finished, "the crashing child hung");
  QVERIFY(run.err.contains(QStringLiteral("Failed to set dump path which not exists: ") + folder));
  // Success and failure lines both contain "minidump", so its absence shows that no report was
  // attempted.
  QVERIFY2(!run.err.contains(QStringLiteral("minidump")), qPrintable(run.err));
  // Killed by the signal, or ended by a sanitizer's own handler.
  QVERIFY(run.crashed || run.signal != 0);
  QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"blocker"});
}

// No other test here calls instance() in this process, so these threads compete for its first
// call.
void TestCrashHandler::instanceIsCreatedOnce() {
  std::atomic<bool> go{false};
  std::vector<QBreakpadHandler*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      // Holding the threads until all have been started makes their calls likely to overlap.
      while (!go)
        std::this_thread::yield();
      // Each thread writes its own element of a vector that never resizes, so no lock is needed;
      // the joins come before the reads.
      seen[i] = QBreakpadHandler::instance();
    });
  go = true;
  for (std::thread& t : threads)
    t.join();
  for (QBreakpadHandler* handler : seen)
    QCOMPARE(handler, QBreakpadHandler::instance());
}

QTEST_GUILESS_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"
