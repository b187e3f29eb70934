// tavo-monitor's command line.
#include "monitor/monitoroptions.h"

#include <QtTest>

// Checks how the command line and the duration texts are parsed, by calling the two parsing
// functions directly, with no process started and no socket opened. Both tests are table driven:
// QtTest runs the function once per row that its _data partner adds, and the row's values are
// fetched by column name. A command line row is either accepted, and then compared value by value,
// or rejected, and then judged by a part of its error message. A duration row gives milliseconds,
// or -1 for a text that must be refused.
class TestMonitorOptions : public QObject {
  Q_OBJECT

private slots:
  void options_data();
  void options();
  void durations_data();
  void durations();
};

// A rejected row still fills listen, sources and rotateMs, since a row needs a value for each
// declared column; options() returns before it would compare them.
void TestMonitorOptions::options_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("error"); // a part of it; empty: accepted
  QTest::addColumn<QString>("listen");
  QTest::addColumn<QStringList>("sources");
  QTest::addColumn<qint64>("rotateMs");

  // One hour is the rotation expected when --rotate is not given, even where no --record-dir is
  // given either.
  const qint64 hour = 3600000;
  QTest::newRow("defaults") << QStringList{"--all"} << ""
                            << "127.0.0.1:9777" << QStringList{} << hour;
  // A repeated name is kept once, at its first place: A, B, A gives A, B. The comma inside the
  // second name does not split it.
  QTest::newRow("named, twice the same")
      << QStringList{"--source", "A (cam)", "--source", "B (x, y)", "--source", "A (cam)"} << ""
      << "127.0.0.1:9777" << QStringList{"A (cam)", "B (x, y)"} << hour;
  QTest::newRow("listen elsewhere") << QStringList{"--all", "--listen", "0.0.0.0:9100"} << ""
                                    << "0.0.0.0:9100" << QStringList{} << hour;
  QTest::newRow("records rotated") << QStringList{"--all", "--record-dir", "/tmp/r", "--rotate", "90s"} << ""
                                   << "127.0.0.1:9777" << QStringList{} << qint64(90000);
  QTest::newRow("nothing to receive") << QStringList{} << "--source NAME"
                                      << "" << QStringList{} << hour;
  QTest::newRow("both") << QStringList{"--all", "--source", "A (cam)"} << "exclude"
                        << "" << QStringList{} << hour;
  QTest::newRow("value missing") << QStringList{"--all", "--listen"} << "needs a value"
                                 << "" << QStringList{} << hour;
  QTest::newRow("unknown") << QStringList{"--all", "-x"} << "unknown argument -x"
                           << "" << QStringList{} << hour;
  QTest::newRow("host name") << QStringList{"--all", "--listen", "localhost:9777"} << "IPv4"
                             << "" << QStringList{} << hour;
  QTest::newRow("no port") << QStringList{"--all", "--listen", "127.0.0.1"} << "IPv4"
                           << "" << QStringList{} << hour;
  // One above 65535, the largest port a 16-bit number holds.
  QTest::newRow("port too big") << QStringList{"--all", "--listen", "127.0.0.1:65536"} << "IPv4"
                                << "" << QStringList{} << hour;
  QTest::newRow("part too big") << QStringList{"--all", "--listen", "127.0.0.256:9777"} << "IPv4"
                                << "" << QStringList{} << hour;
  QTest::newRow("IPv6") << QStringList{"--all", "--listen", "[::1]:9777"} << "IPv4"
                        << "" << QStringList{} << hour;
  QTest::newRow("rotate without records") << QStringList{"--all", "--rotate", "1h"} << "needs --record-dir"
                                          << "" << QStringList{} << hour;
  QTest::newRow("rotate too short") << QStringList{"--all", "--record-dir", "/tmp/r", "--rotate", "0"}
                                    << "from one second"
                                    << "" << QStringList{} << hour;
  QTest::newRow("empty name") << QStringList{"--source", ""} << "needs a name"
                              << "" << QStringList{} << hour;
}

void TestMonitorOptions::options() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, error);
  const MonitorOptionsResult r = parseMonitorOptions(arguments);
  // Matching a part of the message leaves its wording free to change around that part.
  if (!error.isEmpty()) {
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    return;
  }
  QVERIFY2(r.ok(), qPrintable(r.error));
  QFETCH(QString, listen);
  QFETCH(QStringList, sources);
  QFETCH(qint64, rotateMs);
  QCOMPARE(r.options.listenHost + ":" + QString::number(r.options.listenPort), listen);
  QCOMPARE(r.options.sources, sources);
  QCOMPARE(r.options.rotateMs, rotateMs);
  // Help is accepted although no source is named, which the "nothing to receive" row shows to be
  // an error otherwise.
  QVERIFY(!parseMonitorOptions({"--help"}).error.size());
}

void TestMonitorOptions::durations_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("ms");
  // A number without a unit means seconds.
  QTest::newRow("seconds") << "45" << qint64(45000);
  QTest::newRow("s") << "90s" << qint64(90000);
  QTest::newRow("m") << "30m" << qint64(1800000);
  QTest::newRow("h") << "1h" << qint64(3600000);
  // Units add up: 3600000 + 1800000 = 5400000 ms.
  QTest::newRow("h and m") << "1h30m" << qint64(5400000);
  // The upper limit is inclusive: 24h passes, and 25h in the next row does not.
  QTest::newRow("a day") << "24h" << qint64(86400000);
  QTest::newRow("more than a day") << "25h" << qint64(-1);
  QTest::newRow("zero") << "0s" << qint64(-1);
  QTest::newRow("negative") << "-5" << qint64(-1);
  // Units must go from the larger to the smaller, so the reverse order is refused, not summed.
  QTest::newRow("order") << "30m1h" << qint64(-1);
  QTest::newRow("unit unknown") << "2d" << qint64(-1);
  QTest::newRow("empty") << "" << qint64(-1);
}

void TestMonitorOptions::durations() {
  QFETCH(QString, text);
  QFETCH(qint64, ms);
  QCOMPARE(parseDuration(text), ms);
}

QTEST_APPLESS_MAIN(TestMonitorOptions)
#include "tst_monitoroptions.moc"
