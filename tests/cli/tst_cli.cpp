// The command line against real tavo-source processes: source listing, the
// source lookup, short receive tests, how they end, what they say and the
// exit status a script sees.
#include "ndi/recordreader.h"
#include "slottaker.h"
#include "smalldisk.h"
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
  void endsEarly_data();
  void endsEarly();
  void sourceSendsNothing();
  void refusedReceiverSaysWhy();
  void lookupStopsOnceFound();
  void framesNeverSentAreNoDrops();
  void fullDisk_data();
  void fullDisk();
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
  // The lines after "Start Testing...", the dots aside.
  static QStringList endLines(const TavoRun& run);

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

QStringList TestCli::endLines(const TavoRun& run) {
  const int start = run.err.indexOf("Start Testing...\n");
  return start < 0 ? QStringList() : run.err.mid(start + 17).split('\n', Qt::SkipEmptyParts);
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
  QCOMPARE(run.exitCode, 0);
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
  // A clean source kept at full rate passes, exit status 0. A machine that
  // freezes for a second makes the receivers truly short: then once more.
  TavoRun run;
  for (int attempt = 0; attempt < 2; ++attempt) {
    init();
    run = TavoProcess::run({"-test", name, "-receivers", "2", "-time", "1"}, environment(6000));
    if (run.exitCode != 2)
      break;
    qWarning("short on a clean source, once more: %s", qPrintable(run.err.right(400)));
  }
  QVERIFY(run.ended);
  QCOMPARE(run.exitCode, 0);

  QString path;
  const QStringList lines = recordRows(&path);
  QCOMPARE(run.err,
           consoleText(bannerLines() +
                       QStringList{"Checking NDI sources...\n", "NDI Source : " + name, "Time : 1 min(s)",
                                   "Number of Receiver : 2\n", "Start Testing...", "\nCompleted to test!!!\n",
                                   "Created the recorded file(" + path + ") for your testing!!!!!\n",
                                   "Summary: " + QString(path).replace(".csv", ".json"),
                                   "Test end: ran its whole length of 6 s",
                                   QString::fromUtf8("PASS \u2014 2 of 2 receivers kept full rate")}));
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
  // the exact rate, where the test ended and how.
  const QJsonObject summary = summaryOf(path);
  QCOMPARE(summary.value("schema").toInt(), 2);
  QCOMPARE(summary.value("mode").toString(), QString("command line"));
  QCOMPARE(summary.value("endReason").toString(), QString("timer"));
  QCOMPARE(summary.value("plannedLengthMs").toInt(), 6000);
  QCOMPARE(summary.value("actualLengthMs").toInt(), 6000);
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
    // No frame after the test's end is in the record.
    QVERIFY(r.value("endTimeMs").toInt() >= lastTime.value(i + 1));
    QCOMPARE(r.value("verdict").toString(), QString("full-rate"));
    QVERIFY(r.value("streamEndMs").isNull());
  }
}

void TestCli::endsEarly_data() {
  // At about 4 s of a 10 s test, with two receivers: what happens then, the
  // verdict, what the receivers' reasons hold and how the test is said to
  // have ended (patterns: the moment is 4 s and a little).
  QTest::addColumn<QString>("what");
  QTest::addColumn<QString>("verdict");
  QTest::addColumn<QString>("reason");
  QTest::addColumn<QString>("ended");
  QTest::addColumn<int>("status");
  QTest::newRow("source killed")
      << "kill"
      << "short"
      << "no frames for the last [56]\\.\\d s of the test \\(the connection to the source was lost at "
         "4\\.\\d s\\)"
      << "Test end: ended at 4\\.\\d s of 10 s: every receiver's stream had ended" << 2;
  QTest::newRow("source frozen") << "freeze"
                                 << "short"
                                 << "no frames for the last [56]\\.\\d s of the test$"
                                 << "Test end: ran its whole length of 10 s" << 2;
  QTest::newRow("Ctrl-C") << "SIGINT"
                          << "full-rate"
                          << ""
                          << "Test end: stopped by the user at 4\\.\\d s of 10 s \\(Ctrl-C or SIGTERM\\)"
                          << 0;
  QTest::newRow("SIGTERM") << "SIGTERM"
                           << "full-rate"
                           << ""
                           << "Test end: stopped by the user at 4\\.\\d s of 10 s \\(Ctrl-C or SIGTERM\\)"
                           << 0;
}

void TestCli::endsEarly() {
  QFETCH(QString, what);
  QFETCH(QString, verdict);
  QFETCH(QString, reason);
  QFETCH(QString, ended);
  QFETCH(int, status);
  TavoRun run;
  // Stopped by the user, a clean source passes; a machine that freezes for a
  // second makes it truly short: then once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    init();
    SourceProcess sender;
    QVERIFY2(sender.start({"--name", "Ends Early", "--size", "160x90", "--rate", "25/1"}),
             qPrintable(sender.error()));
    TavoProcess tavo;
    tavo.env = environment(10000);
    tavo.start({"-test", sender.names().first(), "-receivers", "2"});
    QVERIFY(tavo.waitForOutput(QString(200, '.'))); // two receivers, 4 s at 25 fps
    if (what == "kill")
      sender.kill();
    else if (what == "freeze")
      QVERIFY(::kill(static_cast<pid_t>(sender.pid()), SIGSTOP) == 0);
    else
      QVERIFY(::kill(static_cast<pid_t>(tavo.pid()), what == "SIGINT" ? SIGINT : SIGTERM) == 0);
    run = tavo.finish();
    if (what == "freeze")
      ::kill(static_cast<pid_t>(sender.pid()), SIGCONT);
    if (run.exitCode == status || status != 0)
      break;
    qWarning("short on a clean source, once more: %s", qPrintable(run.err.right(400)));
  }
  QVERIFY(run.ended);
  QVERIFY2(!run.crashed, qPrintable(run.err));
  QCOMPARE(run.exitCode, status);

  QString path;
  const QStringList rows = recordRows(&path);
  QVERIFY(!rows.isEmpty());
  QCOMPARE(run.out, QString(rows.size(), '.'));
  QStringList lines = endLines(run);
  // Receivers that end on their own say so first.
  if (what == "kill") {
    QCOMPARE(lines.mid(0, 2),
             QStringList({"Receiver [0] has been closed.", "All Receivers have been closed."}));
    lines = lines.mid(2);
  }
  if (what == "freeze") { // the whole length: completed
    QCOMPARE(lines.value(0), QString("Completed to test!!!"));
    lines.removeFirst();
  }
  QCOMPARE(lines.size(), 4);
  QCOMPARE(lines.at(0), "Created the recorded file(" + path + ") for your testing!!!!!");
  QCOMPARE(lines.at(1), "Summary: " + QString(path).replace(".csv", ".json"));
  QVERIFY2(QRegularExpression("^" + ended + "$").match(lines.at(2)).hasMatch(), qPrintable(lines.at(2)));
  QVERIFY2(lines.at(3).startsWith(verdict == "short" ? QString::fromUtf8("SHORT \u2014 0 of 2 receivers")
                                                     : QString::fromUtf8("PASS \u2014 2 of 2 receivers")),
           qPrintable(lines.at(3)));

  const QJsonObject summary = summaryOf(path);
  const QJsonArray receivers = summary.value("receivers").toArray();
  QCOMPARE(receivers.size(), 2);
  for (const QJsonValue& value : receivers) {
    const QJsonObject r = value.toObject();
    QCOMPARE(r.value("verdict").toString(), verdict);
    const QString reasons = r.value("reasons").toVariant().toStringList().join("; ");
    QVERIFY2(reason.isEmpty() ? reasons.isEmpty() : reasons.contains(QRegularExpression(reason)),
             qPrintable(reasons));
    QVERIFY2(lines.at(3).contains(reasons), qPrintable(lines.at(3)));
    // Why its stream ended, as the runtime told.
    QCOMPARE(r.value("endReason").toString(),
             what == "kill" ? QString("the connection to the source was lost") : QString());
  }
  // A user's stop is judged over the time the test ran.
  if (status == 0)
    QVERIFY(summary.value("actualLengthMs").toInt() < 6000);
}

void TestCli::sourceSendsNothing() {
  // A source that sends nothing: a record of the header only, and a summary
  // that says no frames arrived.
  SourceProcess silent;
  QVERIFY2(silent.start({"--name", "Silent", "--size", "96x54", "--stall-at", "0:800000"}),
           qPrintable(silent.error()));
  const TavoRun run = TavoProcess::run({"-test", silent.names().first()}, environment(3000));
  QVERIFY(run.ended);
  QCOMPARE(run.exitCode, 2);
  QString path;
  QCOMPARE(recordRows(&path), QStringList());
  QVERIFY(!path.isEmpty());
  QCOMPARE(run.out, QString());
  const QJsonObject r = summaryOf(path).value("receivers").toArray().first().toObject();
  QCOMPARE(r.value("frames").toInt(), 0);
  QCOMPARE(r.value("reasons").toVariant().toStringList().join("; "), QString("no frames arrived"));
  QVERIFY2(
      run.err.endsWith(QString::fromUtf8("SHORT \u2014 0 of 1 receivers kept full rate; receiver 1 of ") +
                       silent.names().first() + ": no frames arrived\n"),
      qPrintable(run.err));
}

void TestCli::refusedReceiverSaysWhy() {
  // A stranger holds every connection slot of the source (hellos for
  // metadata only, which nothing ever waits for): the receiver is refused,
  // the verdict is short and says why, and so does the summary.
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "Full House", "--size", "160x90", "--rate", "25/1"}),
           qPrintable(sender.error()));
  SlotTaker taker;
  QVERIFY2(taker.hold(sender.addresses().first(), 128), taker.output().constData());

  const TavoRun run = TavoProcess::run({"-test", sender.names().first()}, environment(3000));
  QVERIFY(run.ended);
  QCOMPARE(run.exitCode, 2);
  QString path;
  QVERIFY(recordRows(&path).isEmpty());
  const QString why = "the source refused the connection: all its connection slots are taken";
  QVERIFY2(
      !run.err.contains("Completed") &&
          run.err.endsWith(QString::fromUtf8("SHORT \u2014 0 of 1 receivers kept full rate; receiver 1 of ") +
                           sender.names().first() + ": " + why + ", no frames arrived\n"),
      qPrintable(run.err));
  const QJsonObject r = summaryOf(path).value("receivers").toArray().first().toObject();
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
  QVERIFY2(run.exitCode == 0 || run.exitCode == 2, qPrintable(run.err)); // it ran
}

void TestCli::framesNeverSentAreNoDrops() {
  // The source skips every 10th frame: longer gaps, no frame lost on the way,
  // so the receiver keeps full rate and the source is told to have sent short.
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
  const QJsonObject counted = r.value("counted").toObject();
  QCOMPARE(counted.value("lost").toInt(-1), 0);
  QVERIFY2(counted.value("notSent").toInt() > 0, qPrintable(QJsonDocument(counted).toJson()));
  QCOMPARE(r.value("verdict").toString(), QStringLiteral("full-rate"));
  QVERIFY(r.value("sourceNotes").toArray().first().toString().startsWith("the source sent "));
}

void TestCli::fullDisk_data() {
  // Pages left free on the record's filesystem, what sends (a source at 100
  // fps to two receivers, or one that sends nothing), and whether the disk
  // fills from outside once the test runs; what the end says.
  QTest::addColumn<int>("freePages");
  QTest::addColumn<bool>("silent");
  QTest::addColumn<bool>("fillsDuring");
  QTest::addColumn<QString>("what"); // "not started", "rows", "summary"
  QTest::newRow("0 pages free") << 0 << false << false << "not started";
  QTest::newRow("2 pages free") << 2 << false << false << "rows";
  QTest::newRow("3 pages free") << 3 << false << false << "rows";
  QTest::newRow("4 pages free") << 4 << false << false << "rows";
  QTest::newRow("room for the record, not its summary") << 1 << true << false << "summary";
  QTest::newRow("the folder fills during the test") << 64 << false << true << "rows";
}

void TestCli::fullDisk() {
  // A full disk never leaves a short or empty file under a record's name,
  // and always says why, with the system's reason: exit status 1.
  QFETCH(int, freePages);
  QFETCH(bool, silent);
  QFETCH(bool, fillsDuring);
  QFETCH(QString, what);
  SmallDisk disk;
  if (!disk.mount(recordFolder(), 128))
    QSKIP("no mount namespace of our own (tests/run-isolated.sh gives one)");
  QVERIFY(disk.leaveFree(freePages));
  SourceProcess sender;
  QVERIFY2(
      sender.start(silent ? QStringList{"--name", "Full Silent", "--size", "96x54", "--stall-at", "0:800000"}
                          : QStringList{"--name", "Full Disk", "--size", "96x54", "--rate", "100"}),
      qPrintable(sender.error()));
  TavoProcess tavo;
  tavo.env = environment(fillsDuring ? 8000 : 4000);
  tavo.start({"-test", sender.names().first(), "-receivers", silent ? "1" : "2"});
  if (fillsDuring) {
    QVERIFY(tavo.waitForOutput(QString(200, '.')));
    QVERIFY(disk.fill());
  }
  const TavoRun run = tavo.finish();
  QVERIFY(run.ended);
  QCOMPARE(run.exitCode, 1);
  QVERIFY2(run.err.contains("No space left on device"), qPrintable(run.err));
  // Told before the start that it would not fit.
  if (!fillsDuring)
    QVERIFY2(run.err.contains(QRegularExpression("The record folder .* has \\d+ KiB free")),
             qPrintable(run.err));

  const QStringList files = QDir(recordFolder()).entryList({"tavo_*"}, QDir::Files);
  const QRegularExpression recordName("^tavo_\\d{4}_\\d\\d_\\d\\d_\\d{6}(_\\d+)?\\.csv$");
  const QStringList records = files.filter(recordName);
  if (what == "not started") {
    QVERIFY2(run.err.contains("The test did not start."), qPrintable(run.err));
    QCOMPARE(files, QStringList());
  } else if (what == "rows") {
    // The rows measured until the disk was full stay in the recording file.
    QCOMPARE(records, QStringList());
    QCOMPARE(files.filter(QRegularExpression("\\.recording\\.csv$")).size(), 1);
    QVERIFY2(run.err.contains("The rows measured so far are in " + recordFolder() + "/tavo_"),
             qPrintable(run.err));
    QVERIFY2(
        run.err.contains("\nFinished to test. But not created the recorded file(csv) by some reason!!!\n"),
        qPrintable(run.err));
  } else {
    // The record is whole; its summary, which did not fit, is not there.
    QCOMPARE(records.size(), 1);
    QCOMPARE(files.size(), 1);
    const RecordReadResult record = readRecordFile(recordFolder() + "/" + records.first());
    QVERIFY2(record.ok(), qPrintable(record.error));
    QVERIFY2(run.err.contains("The summary " +
                              QString(recordFolder() + "/" + records.first()).replace(".csv", ".json") +
                              " could not be written: No space left on device."),
             qPrintable(run.err));
  }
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
  // A test that could not keep its record does not start.
  const TavoRun run = TavoProcess::run({"-test", sender.names().first()}, env);
  QVERIFY(run.ended);
  QCOMPARE(run.exitCode, 1);
  QVERIFY2(run.err.endsWith(consoleText({"Number of Receiver : 1\n", reason + " The test did not start."})),
           qPrintable(run.err));
  QCOMPARE(run.out, QString());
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
