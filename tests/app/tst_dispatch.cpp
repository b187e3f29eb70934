// Which command-line outcome each argument list gives: options, precedence,
// values and the validation before any discovery.
#include "tavoprocess.h"

#include <QtTest>

class TestDispatch : public QObject {
  Q_OBJECT

private slots:
  void arguments_data();
  void arguments();
  void crashFolderInWorkingDirectory();
};

void TestDispatch::arguments_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QStringList>("lines"); // after the banner

  const QStringList usage = usageLines();
  const QStringList checking{"Checking NDI sources...\n"};
  const QStringList badTime = QStringList{"Invalidated time parameter."} + usage;
  const QStringList badReceivers = QStringList{"Invalidated receivers parameter."} + usage;
  auto notFound = [&](const QString& name) {
    return checking + QStringList{"Not found NDI source [" + name + "]"} + usage;
  };

  QTest::newRow("-help") << QStringList{"-help"} << usage;
  QTest::newRow("-help wins wherever it stands")
      << QStringList{"-findsources", "-test", "x", "-help"} << usage;
  QTest::newRow("unknown option") << QStringList{"-foo"} << usage;
  QTest::newRow("not an option") << QStringList{"help"} << usage;
  QTest::newRow("options are case-sensitive") << QStringList{"-FINDSOURCES"} << usage;
  QTest::newRow("-findsources without sources")
      << QStringList{"-findsources"} << checking + QStringList{"Can not find NDI sources"};
  QTest::newRow("-findsources wins over -test")
      << QStringList{"-test", "x", "-findsources"} << checking + QStringList{"Can not find NDI sources"};
  QTest::newRow("-time 0") << QStringList{"-test", "x", "-time", "0"} << badTime;
  QTest::newRow("-time 6") << QStringList{"-time", "6", "-test", "x"} << badTime;
  QTest::newRow("-time not a number") << QStringList{"-test", "x", "-time", "two"} << badTime;
  QTest::newRow("-receivers 0") << QStringList{"-test", "x", "-receivers", "0"} << badReceivers;
  QTest::newRow("-receivers 9") << QStringList{"-test", "x", "-receivers", "9"} << badReceivers;
  QTest::newRow("time is checked first")
      << QStringList{"-test", "x", "-receivers", "9", "-time", "9"} << badTime;
  QTest::newRow("first -time counts")
      << QStringList{"-test", "x", "-time", "5", "-time", "9"} << notFound("x");
  QTest::newRow("-receivers last keeps 1") << QStringList{"-test", "x", "-receivers"} << notFound("x");
  QTest::newRow("-test last: empty name") << QStringList{"-test"} << notFound("");
  QTest::newRow("name is the next argument, whatever it is")
      << QStringList{"-test", "-time", "2", "-receivers", "8"} << notFound("-time");
}

void TestDispatch::arguments() {
  QFETCH(QStringList, arguments);
  QFETCH(QStringList, lines);
  const TavoRun run = TavoProcess::run(arguments, QProcessEnvironment::systemEnvironment());
  QVERIFY(run.ended);
  QCOMPARE(run.err, consoleText(bannerLines() + lines));
  QCOMPARE(run.out, QString());
  QCOMPARE(run.exitCode, 1);
}

void TestDispatch::crashFolderInWorkingDirectory() {
  // The crash handler is armed before anything else, for the folder the
  // program was started in, not the program's own.
  TavoProcess tavo;
  tavo.start({"-help"});
  QCOMPARE(tavo.finish().exitCode, 1);
  QVERIFY(QFileInfo(tavo.workingPath() + "/crashes").isDir());
}

QTEST_GUILESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
