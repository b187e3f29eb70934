// The real program's outcome for a few argument lists: usage, listing, the
// validation before any discovery, the source lookup (the parsing itself is
// tests/cli/tst_commandline.cpp's table).
#include "tavoprocess.h"

#include <QtTest>

#include <csignal>
#include <sys/types.h>

class TestDispatch : public QObject {
  Q_OBJECT

private slots:
  void arguments_data();
  void arguments();
  void crashFolderInWorkingDirectory();
  void windowWithoutDisplay();
};

void TestDispatch::arguments_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QStringList>("lines"); // after the banner
  QTest::addColumn<int>("status");

  const QStringList usage = usageLines();
  const QStringList checking{"Checking NDI sources...\n"};
  const QStringList badTime = QStringList{"Invalidated time parameter."} + usage;
  const QStringList badReceivers = QStringList{"Invalidated receivers parameter."} + usage;
  auto notFound = [&](const QString& name) {
    return checking + QStringList{"Not found NDI source [" + name + "]"} + usage;
  };

  // 0: done as asked; 1: nothing could be done (bad arguments, no source).
  QTest::newRow("-help") << QStringList{"-help"} << usage << 0;
  QTest::newRow("unknown option") << QStringList{"-foo"} << usage << 1;
  QTest::newRow("-findsources without sources")
      << QStringList{"-findsources"} << checking + QStringList{"Can not find NDI sources"} << 0;
  QTest::newRow("-findsources wins over -test")
      << QStringList{"-test", "x", "-findsources"} << checking + QStringList{"Can not find NDI sources"} << 0;
  QTest::newRow("-time 0") << QStringList{"-test", "x", "-time", "0"} << badTime << 1;
  QTest::newRow("-time 6") << QStringList{"-time", "6", "-test", "x"} << badTime << 1;
  QTest::newRow("-time not a number") << QStringList{"-test", "x", "-time", "two"} << badTime << 1;
  QTest::newRow("-receivers 0") << QStringList{"-test", "x", "-receivers", "0"} << badReceivers << 1;
  QTest::newRow("-receivers 9") << QStringList{"-test", "x", "-receivers", "9"} << badReceivers << 1;
  QTest::newRow("time is checked first")
      << QStringList{"-test", "x", "-receivers", "9", "-time", "9"} << badTime << 1;
  QTest::newRow("-test last: empty name") << QStringList{"-test"} << notFound("") << 1;
}

void TestDispatch::arguments() {
  QFETCH(QStringList, arguments);
  QFETCH(QStringList, lines);
  QFETCH(int, status);
  const TavoRun run = TavoProcess::run(arguments, QProcessEnvironment::systemEnvironment());
  QVERIFY(run.ended);
  QCOMPARE(run.err, consoleText(bannerLines() + lines));
  QCOMPARE(run.out, QString());
  QCOMPARE(run.exitCode, status);
}

void TestDispatch::crashFolderInWorkingDirectory() {
  // A run that does not crash leaves no folder behind.
  TavoProcess help;
  help.start({"-help"});
  QCOMPARE(help.finish().exitCode, 0);
  QVERIFY(!QFileInfo::exists(help.workingPath() + "/crashes"));

  // The crash handler is armed before anything else, for the folder the
  // program was started in (not the program's own), made for the report.
  TavoProcess crashing;
  crashing.start({"-findsources"}); // searches for seconds on an empty network
  QVERIFY(crashing.waitForError("Checking NDI sources..."));
  ::kill(pid_t(crashing.pid()), SIGSEGV);
  const TavoRun run = crashing.finish();
  QVERIFY(run.crashed);
  QVERIFY2(run.err.contains("Succeed to write minidump, dump path: " + crashing.workingPath() + "/crashes/"),
           qPrintable(run.err));
  QCOMPARE(QDir(crashing.workingPath() + "/crashes").entryList({"*.dmp"}, QDir::Files).size(), 1);
}

void TestDispatch::windowWithoutDisplay() {
  // No display: a message on the console, not an abort with a crash report.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.insert("QT_QPA_PLATFORM", "xcb");
  TavoProcess tavo;
  tavo.env = env;
  tavo.start({});
  const TavoRun run = tavo.finish();
  QVERIFY(run.ended);
  QVERIFY2(!run.crashed, qPrintable(run.err));
  QCOMPARE(run.exitCode, 1);
  QVERIFY2(run.err.contains("No display was found, so the window cannot open"), qPrintable(run.err));
  QVERIFY2(run.err.contains("KorvaneNDITavo -help"), qPrintable(run.err));
  QCOMPARE(QDir(tavo.workingPath() + "/crashes").entryList(QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
