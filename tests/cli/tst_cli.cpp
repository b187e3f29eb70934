// The command line against real tavo-source processes: source listing, the
// source lookup, short receive tests and how they end.
#include "sourceprocess.h"
#include "tavoprocess.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <csignal>

class TestCli : public QObject {
  Q_OBJECT

private slots:
  void init();
  void findSources();
  void nameDifferingInCase();
  void twoReceivers();
  void sourceDiesMidTest();
  void refusedReceiverSaysWhy();
  void lookupStopsOnceFound();
  void framesNeverSentAreNoDrops();
  void endsBySignal_data();
  void endsBySignal();
  void recordFolderNotWritable_data();
  void recordFolderNotWritable();
  void crashDuringTest();

private:
  // A test minute of minuteMs, records below a fresh home folder.
  QProcessEnvironment environment(int minuteMs) const;
  QString recordFolder() const { return home->path() + "/Documents/Korvane/Tavo"; }
  // The one record in the folder; its rows after the header, checked.
  QStringList recordRows(QString* path);
  // The summary beside the record at path; empty when there is none.
  static QJsonObject summaryOf(const QString& recordPath);

  std::unique_ptr<QTemporaryDir> home;
};

void TestCli::init() {
  home = std::make_unique<QTemporaryDir>();
  QVERIFY(home->isValid());
}

QProcessEnvironment TestCli::environment(int minuteMs) const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home->path());
  env.insert("XDG_CONFIG_HOME", home->path() + "/.config");
  env.insert("TAVO_TEST_MINUTE_MS", QString::number(minuteMs));
  return env;
}

QJsonObject TestCli::summaryOf(const QString& recordPath) {
  QFile file(QString(recordPath).replace(QRegularExpression("\\.csv$"), ".json"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList TestCli::recordRows(QString* path) {
  // The record and its summary, nothing else.
  const QStringList all = QDir(recordFolder()).entryList(QDir::Files | QDir::Hidden);
  const QStringList files = QDir(recordFolder()).entryList({"*.csv"}, QDir::Files | QDir::Hidden);
  if (files.size() != 1 || all.size() > 2) {
    qWarning("records: %s", qPrintable(all.join(", ")));
    return {};
  }
  if (files.size() != 1) {
    qWarning("records: %s", qPrintable(files.join(", ")));
    return {};
  }
  *path = recordFolder() + "/" + files.first();
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  const QString text = QString::fromUtf8(file.readAll());
  if (!text.endsWith('\n'))
    return {};
  QStringList lines = text.split('\n');
  lines.removeLast();
  if (lines.value(0) != "NDI Source Name, Frame Width, Frame Height, Default FPS, Time(ms), Receiver Index, "
                        "Received FPS, Received Frame Length")
    return {};
  lines.removeFirst();
  return lines;
}

void TestCli::findSources() {
  SourceProcess sender;
  // Non-ASCII names must come out as UTF-8 under any locale.
  QVERIFY2(sender.start({"--name", "Kamera Süd", "--count", "3", "--size", "160x90", "--rate", "25/1"}, 3),
           qPrintable(sender.error()));
  QProcessEnvironment env = environment(60000);
  env.insert("LC_ALL", "C");
  const TavoRun run = TavoProcess::run({"-findsources"}, env);
  QVERIFY(run.ended);
  QCOMPARE(run.exitCode, 1);
  QCOMPARE(run.out, QString());

  const QString expectedStart =
      consoleText(bannerLines() + QStringList{"Checking NDI sources...\n", "NDI Sources : 3"});
  QVERIFY2(run.err.startsWith(expectedStart), qPrintable(run.err));
  const QStringList listed = run.err.mid(expectedStart.size()).split('\n', Qt::SkipEmptyParts);
  QCOMPARE(listed.size(), 3);
  QStringList names;
  for (int i = 0; i < listed.size(); ++i) {
    const QString number = QString("[%1] ").arg(i + 1);
    QVERIFY2(listed.at(i).startsWith(number), qPrintable(listed.at(i)));
    names.append(listed.at(i).mid(number.size()));
  }
  QStringList announced = sender.names();
  std::sort(announced.begin(), announced.end());
  std::sort(names.begin(), names.end());
  QCOMPARE(names, announced);
}

void TestCli::nameDifferingInCase() {
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "CaseCam", "--size", "160x90", "--rate", "25/1"}),
           qPrintable(sender.error()));
  const QString wrongCase = QString(sender.names().first()).replace("CaseCam", "casecam");
  const TavoRun run = TavoProcess::run({"-test", wrongCase}, environment(60000));
  QVERIFY(run.ended);
  QCOMPARE(run.exitCode, 1);
  QCOMPARE(run.err, consoleText(bannerLines() + QStringList{"Checking NDI sources...\n"} +
                                QStringList{"Not found NDI source [" + wrongCase + "]"} + usageLines()));
}

void TestCli::twoReceivers() {
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "Rate 25, \"quoted\"", "--size", "320x180", "--rate", "25/1"}),
           qPrintable(sender.error()));
  const QString name = sender.names().first();
  const TavoRun run = TavoProcess::run({"-test", name, "-receivers", "2", "-time", "1"}, environment(6000));
  QVERIFY(run.ended);
  QCOMPARE(run.exitCode, 1);

  QString path;
  const QStringList lines = recordRows(&path);
  QCOMPARE(run.err,
           consoleText(bannerLines() +
                       QStringList{"Checking NDI sources...\n", "NDI Source : " + name, "Time : 1 min(s)",
                                   "Number of Receiver : 2\n", "Start Testing...", "\nCompleted to test!!!\n",
                                   "Created the recorded file(" + path + ") for your testing!!!!!\n"}));
  QVERIFY(lines.size() > 10);
  // One dot per row.
  QCOMPARE(run.out, QString(lines.size(), '.'));

  // The name holds a comma and quotes: one quoted field, eight in all. Each
  // receiver's rows agree with themselves: times rise, the frame length is
  // the step between them (0 for the first), the rate is positive after the
  // first row (one arrival is no interval: 0).
  QString quotedName = name;
  quotedName.replace('"', "\"\"");
  const QString prefix = '"' + quotedName + "\",320,180,25,";
  QMap<int, int> lastTime, rows;
  for (const QString& line : lines) {
    QVERIFY2(line.startsWith(prefix), qPrintable(line));
    const QStringList fields = line.mid(prefix.size()).split(',');
    QCOMPARE(fields.size(), 4);
    const int time = fields.at(0).toInt();
    const int receiver = fields.at(1).toInt();
    const int ping = fields.at(3).toInt();
    if (rows[receiver]++ == 0) {
      QCOMPARE(ping, 0);
      QCOMPARE(fields.at(2).toDouble(), 0.0);
    } else {
      QVERIFY2(fields.at(2).toDouble() > 0, qPrintable(line));
      QVERIFY2(time >= lastTime.value(receiver), qPrintable(line));
      QCOMPARE(ping, time - lastTime.value(receiver));
    }
    lastTime[receiver] = time;
  }
  QCOMPARE(rows.keys(), (QList<int>{1, 2}));

  // Beside the record, its summary: both receivers with the runtime's counts,
  // the exact rate and where the test ended.
  const QJsonObject summary = summaryOf(path);
  QCOMPARE(summary.value("schema").toInt(), 1);
  QCOMPARE(summary.value("mode").toString(), QString("command line"));
  QVERIFY(summary.value("runtime").toString().startsWith("builtin"));
  const QJsonArray receivers = summary.value("receivers").toArray();
  QCOMPARE(receivers.size(), 2);
  for (int i = 0; i < 2; ++i) {
    const QJsonObject r = receivers.at(i).toObject();
    QCOMPARE(r.value("receiver").toInt(), i + 1);
    QCOMPARE(r.value("source").toString(), name);
    QCOMPARE(r.value("frames").toInt(), rows.value(i + 1));
    QCOMPARE(r.value("nominalRate").toString(), QString("25/1"));
    QVERIFY(r.value("framesReceived").toInt() >= r.value("frames").toInt());
    QVERIFY(r.value("lostBefore").isDouble() && r.value("droppedInside").isDouble());
    QVERIFY(r.value("endTimeMs").toInt() >= lastTime.value(i + 1));
    QVERIFY(!r.value("verdict").toString().isEmpty());
  }
}

void TestCli::sourceDiesMidTest() {
  // The source goes away mid-test: what was measured is kept.
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "Short Lived", "--size", "160x90", "--rate", "25/1"}),
           qPrintable(sender.error()));
  TavoProcess tavo;
  tavo.env = environment(600000); // the source ends long before the test would
  tavo.start({"-test", sender.names().first(), "-receivers", "2"});
  QVERIFY(tavo.waitForOutput(".")); // the receivers are receiving
  sender.kill();
  const TavoRun run = tavo.finish();
  QVERIFY(run.ended);
  QCOMPARE(run.exitCode, 1);
  QString path;
  const QStringList rows = recordRows(&path);
  QVERIFY2(
      run.err.endsWith(consoleText({"Start Testing...", "\nCompleted to test!!!\n",
                                    "Created the recorded file(" + path + ") for your testing!!!!!\n",
                                    "Receiver [0] has been closed.", "All Receivers have been closed."})),
      qPrintable(run.err));
  QVERIFY(!rows.isEmpty());
  QCOMPARE(run.out, QString(rows.size(), '.'));
  // The receivers ended by themselves: the summary still comes, and says so.
  const QJsonArray receivers = summaryOf(path).value("receivers").toArray();
  QCOMPARE(receivers.size(), 2);
  for (const QJsonValue& r : receivers)
    QCOMPARE(r.toObject().value("endReason").toString(), QString("the connection to the source was lost"));
}

void TestCli::refusedReceiverSaysWhy() {
  // A stranger holds every connection slot of the source (hellos for
  // metadata only, which nothing ever waits for): the receiver is refused,
  // and its summary says why, with no frame and a short verdict.
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "Full House", "--size", "160x90", "--rate", "25/1"}),
           qPrintable(sender.error()));
  QProcess taker;
  taker.start(TAVO_SLOT_TAKER, {sender.addresses().first(), "128", "quiet"});
  QByteArray said;
  QElapsedTimer clock;
  clock.start();
  while (!said.contains("accepted 128\n") && clock.elapsed() < 60000 &&
         taker.state() != QProcess::NotRunning) {
    taker.waitForReadyRead(500);
    said += taker.readAllStandardOutput();
  }
  QVERIFY2(said.contains("accepted 128\n"), said.constData());

  const TavoRun run = TavoProcess::run({"-test", sender.names().first()}, environment(3000));
  taker.kill();
  taker.waitForFinished(30000);
  QVERIFY(run.ended);
  QCOMPARE(run.exitCode, 1);
  QString path;
  QVERIFY(recordRows(&path).isEmpty());
  const QJsonObject r = summaryOf(path).value("receivers").toArray().first().toObject();
  const QString why = "the source refused the connection: all its connection slots are taken";
  QCOMPARE(r.value("endReason").toString(), why);
  QCOMPARE(r.value("frames").toInt(-1), 0);
  QCOMPARE(r.value("verdict").toString(), QString("short"));
  QCOMPARE(r.value("reasons").toArray().first().toString(), why);
}

void TestCli::lookupStopsOnceFound() {
  // Other sources keep coming and going, so that the list never settles:
  // the test starts as soon as its own source is listed all the same
  // (waiting for the list to settle would take the lookup's whole minute).
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "Wanted", "--size", "160x90", "--rate", "25/1"}),
           qPrintable(sender.error()));
  QProcess churn;
  churn.start("sh", {"-c", "while :; do \"$0\" --name Churn --size 96x54 --duration 1 >/dev/null; done",
                     TAVO_SOURCE_PROGRAM});
  QVERIFY(churn.waitForStarted(30000));
  TavoProcess tavo;
  tavo.env = environment(2000);
  tavo.start({"-test", sender.names().first()});
  const bool started = tavo.waitForError("Start Testing...", 30000);
  const TavoRun run = tavo.finish();
  QVERIFY2(started, qPrintable(run.err));
  churn.kill();
  churn.waitForFinished(30000);
  QVERIFY(run.ended);
  QCOMPARE(run.exitCode, 1);
}

void TestCli::framesNeverSentAreNoDrops() {
  // The source skips every 10th frame: longer gaps, no frame lost on the way.
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "Skipping", "--size", "160x90", "--rate", "25/1", "--drop-every", "10"}),
           qPrintable(sender.error()));
  const TavoRun run = TavoProcess::run({"-test", sender.names().first()}, environment(4000));
  QVERIFY(run.ended);
  QString path;
  const QStringList rows = recordRows(&path);
  QVERIFY(rows.size() > 20);
  const QJsonObject r = summaryOf(path).value("receivers").toArray().first().toObject();
  QCOMPARE(r.value("lostBefore").toInt(-1), 0);
  QVERIFY2(r.value("gaps").toInt() > 0, qPrintable(QJsonDocument(r).toJson()));
  QVERIFY(r.value("framesMissing").toInt() > 0);
  QCOMPARE(r.value("verdict").toString(), QStringLiteral("short"));
}

void TestCli::endsBySignal_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("Ctrl-C") << int(SIGINT);
  QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestCli::endsBySignal() {
  // Ended early by the user, a test keeps its rows like one whose time ran
  // out. The dots show up while it runs, not only at its end.
  QFETCH(int, signal);
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "Interrupted", "--size", "160x90", "--rate", "25/1"}),
           qPrintable(sender.error()));
  TavoProcess tavo;
  tavo.env = environment(600000);
  tavo.start({"-test", sender.names().first()});
  QVERIFY(tavo.waitForOutput("."));
  QVERIFY(::kill(static_cast<pid_t>(tavo.pid()), signal) == 0);
  const TavoRun run = tavo.finish();
  QVERIFY(run.ended);
  QVERIFY2(!run.crashed, qPrintable(run.err));
  QCOMPARE(run.exitCode, 1);
  QString path;
  const QStringList rows = recordRows(&path);
  QVERIFY2(run.err.endsWith(consoleText({"Start Testing...", "\nCompleted to test!!!\n",
                                         "Created the recorded file(" + path + ") for your testing!!!!!\n"})),
           qPrintable(run.err));
  QVERIFY(!rows.isEmpty());
  QCOMPARE(run.out, QString(rows.size(), '.'));
  QCOMPARE(summaryOf(path).value("receivers").toArray().size(), 1);
}

void TestCli::recordFolderNotWritable_data() {
  QTest::addColumn<bool>("withHome");
  QTest::addColumn<QString>("reason");
  QTest::newRow("documents folder is a file")
      << true << "The record folder %1 could not be created."; // %1: the record folder
  QTest::newRow("no home folder")
      << false
      << "No documents folder is known (no home folder is set), so the record was "
         "not written.";
}

void TestCli::recordFolderNotWritable() {
  QFETCH(bool, withHome);
  QFETCH(QString, reason);
  reason.replace("%1", recordFolder());
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "No Record", "--size", "160x90", "--rate", "25/1"}),
           qPrintable(sender.error()));
  // A file where the documents folder should be.
  QFile blocker(home->path() + "/Documents");
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QProcessEnvironment env = environment(3000);
  if (!withHome) {
    env.remove("HOME");
    env.remove("XDG_CONFIG_HOME");
  }
  const TavoRun run = TavoProcess::run({"-test", sender.names().first()}, env);
  QVERIFY(run.ended);
  QCOMPARE(run.exitCode, 1);
  QVERIFY2(run.err.endsWith(consoleText(
               {"Start Testing...",
                "\nFinished to test. But not created the recorded file(csv) by some reason!!!\n", reason})),
           qPrintable(run.err));
}

void TestCli::crashDuringTest() {
  // The program's own crash handler, armed at start, with receivers running.
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "Crash Cam", "--size", "160x90", "--rate", "25/1"}),
           qPrintable(sender.error()));
  TavoProcess tavo;
  tavo.env = environment(60000);
  tavo.start({"-test", sender.names().first(), "-receivers", "2"});
  QVERIFY(tavo.waitForError("Start Testing..."));
  QVERIFY(::kill(static_cast<pid_t>(tavo.pid()), SIGSEGV) == 0);
  const TavoRun run = tavo.finish();
  QVERIFY(run.ended);
  QVERIFY2(run.crashed, qPrintable(run.err));

  const QDir crashes(tavo.workingPath() + "/crashes");
  const QStringList reports = crashes.entryList(QDir::Files);
  QCOMPARE(reports.size(), 1);
  QVERIFY(QRegularExpression("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.dmp$")
              .match(reports.first())
              .hasMatch());
  const QString guidPath = crashes.filePath(reports.first()).chopped(4);
  QVERIFY2(run.err.contains("Succeed to write minidump, dump path: " + guidPath + "\n"), qPrintable(run.err));
  QFile report(crashes.filePath(reports.first()));
  QVERIFY(report.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(report.readAll());
  QVERIFY2(text.contains("Signal: 11 (SIGSEGV)") && text.contains("KorvaneNDITavo"), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
