// What each argument list asks for: options, precedence and values, straight
// from the parser (tests/app/tst_dispatch.cpp runs a few of them through the
// real program).
#include "cli/commandline.h"

#include <QtTest>

// QtTest carries table columns as QVariant, so the enum is declared a metatype here, at global
// scope and ahead of the addColumn and QFETCH-style uses below.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
  Q_OBJECT

private slots:
  // QtTest pairs this with parse() by the _data suffix, so the two must be renamed together.
  void parse_data();
  void parse();
};

void TestCommandLine::parse_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<CommandLine::Action>("action");
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("minutes");
  QTest::addColumn<int>("receivers");
  const auto usage = CommandLine::Usage;
  const auto help = CommandLine::Help;
  const auto find = CommandLine::FindSources;
  const auto test = CommandLine::Test;

  // In rows that don't end in the test action, the last three values are only fillers: parse()
  // returns before comparing them.
  QTest::newRow("nothing asked") << QStringList{} << usage << "" << 1 << 1;
  QTest::newRow("-help") << QStringList{"-help"} << help << "" << 1 << 1;
  QTest::newRow("-help wins wherever it stands")
      << QStringList{"-findsources", "-test", "x", "-help"} << help << "" << 1 << 1;
  QTest::newRow("unknown option") << QStringList{"-foo"} << usage << "" << 1 << 1;
  QTest::newRow("not an option") << QStringList{"help"} << usage << "" << 1 << 1;
  QTest::newRow("options are case-sensitive")
      << QStringList{"-FINDSOURCES", "-Test", "x"} << usage << "" << 1 << 1;
  QTest::newRow("-findsources") << QStringList{"-findsources"} << find << "" << 1 << 1;
  QTest::newRow("-findsources wins over -test")
      << QStringList{"-test", "x", "-findsources"} << find << "" << 1 << 1;
  QTest::newRow("-test with defaults") << QStringList{"-test", "Cam"} << test << "Cam" << 1 << 1;
  QTest::newRow("-test with time and receivers")
      << QStringList{"-test", "DESKTOP-123 (VLC)", "-time", "3", "-receivers", "8"} << test
      << "DESKTOP-123 (VLC)" << 3 << 8;
  QTest::newRow("options in any order")
      << QStringList{"-receivers", "4", "-time", "2", "-test", "Cam"} << test << "Cam" << 2 << 4;
  QTest::newRow("the first of each counts")
      << QStringList{"-test", "a", "-time", "5", "-test", "b", "-time", "9"} << test << "a" << 5 << 1;
  // An unreadable value gives 0 and not the default 1, so it can be told from a missing option.
  QTest::newRow("-time not a number gives 0")
      << QStringList{"-test", "x", "-time", "two"} << test << "x" << 0 << 1;
  // The whole value must be a number: "4x" gives 0, not 4.
  QTest::newRow("-receivers not a number gives 0")
      << QStringList{"-test", "x", "-receivers", "4x"} << test << "x" << 1 << 0;
  // Negative and large numbers come through unchanged, so code using the result can't rely on the
  // parser for a range.
  QTest::newRow("values are not checked here")
      << QStringList{"-test", "x", "-time", "-1", "-receivers", "99"} << test << "x" << -1 << 99;
  QTest::newRow("-time last keeps 1") << QStringList{"-test", "x", "-time"} << test << "x" << 1 << 1;
  QTest::newRow("-receivers last keeps 1")
      << QStringList{"-test", "x", "-receivers"} << test << "x" << 1 << 1;
  // Unlike the two numeric options, -test without a value still selects its action.
  QTest::newRow("-test last: empty name") << QStringList{"-time", "2", "-test"} << test << "" << 2 << 1;
  // The second argument is read twice: as the name after -test, and as the option that sets the
  // minutes to 2.
  QTest::newRow("name is the next argument, whatever it is")
      << QStringList{"-test", "-time", "2", "-receivers", "8"} << test << "-time" << 2 << 8;
}

void TestCommandLine::parse() {
  QFETCH(QStringList, arguments);
  const CommandLine line = parseCommandLine(arguments);
  QTEST(line.action, "action");
  // Name, minutes and receivers are only compared for the test action.
  if (line.action != CommandLine::Test)
    return;
  QTEST(line.sourceName, "name");
  QTEST(line.minutes, "minutes");
  QTEST(line.receivers, "receivers");
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
