// tavo-report run as a person would: the table, the JSON and the HTML page
// of small records, a clear error for every malformed one, inputs and
// outputs that are not plain files, and names that would steer a terminal.
#include "fixturestream.h"
#include "ndi/framemeasure.h"
#include "ndi/recordaccumulator.h"
#include "ndi/recordfile.h"
#include "ndi/recordreader.h"
#include "ndi/recordsummary.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Runs the built report program as a child process and judges it from outside, by its exit status,
// its two output streams and the files it leaves. Most tests first write a small record into a
// temporary folder, some put a summary beside it, and then they start the program and search its
// output. The statuses expected are 0 when the receivers kept full rate, 2 when at least one fell
// short, and 1 when the input, an argument or the output path was refused. Since the sample record
// has a stall in its second receiver, 2 is the usual result of a successful run here.
class TestTavoReport : public QObject {
  Q_OBJECT

private slots:
  void init();
  void tableFromRecordAlone();
  void summaryBesideRecord();
  void summaryOfSchemaOne();
  void toleranceJudges();
  void unreadableSummaryFallsBackToTheRecord_data();
  void unreadableSummaryFallsBackToTheRecord();
  void htmlPage();
  void malformed_data();
  void malformed();
  void inputsThatAreNotFiles_data();
  void inputsThatAreNotFiles();
  void outputOnlyWhereSafe_data();
  void outputOnlyWhereSafe();
  void controlCharactersPrintedHarmless();

private:
  // What one run of the program left behind. A status of -1 stands for a run that gave no exit
  // code: not started, not finished in time, or crashed.
  struct Run {
    int status = -1;
    QString out;
    QString err;
  };
  Run report(const QStringList& args);
  // Two receivers on one source, the second with a 500 ms stall.
  QString writeRecord(const QString& name, const QString& source);
  // The summary a test would leave beside the record, with these facts.
  static void writeSummary(const QString& record, const TestFacts& test, const QVector<ReceiverFacts>& facts);

  // Replaced by init() before each test function and each data row. Replacing it deletes the
  // previous folder with its contents, so tests can reuse fixed file names without meeting one
  // another's files.
  std::unique_ptr<QTemporaryDir> dir;
};

// QtTest calls this by its name, before every test function and again before every row of a table.
void TestTavoReport::init() {
  dir = std::make_unique<QTemporaryDir>();
  QVERIFY(dir->isValid());
}

// Starts the program, waits for its end and collects both streams. A program that hangs, for
// example on a FIFO, comes back after 60 s with status -1, which no test here expects, so it shows
// as a failure and does not block the suite.
TestTavoReport::Run TestTavoReport::report(const QStringList& args) {
  QProcess process;
  process.start(TAVO_REPORT_PROGRAM, args);
  Run run;
  if (!process.waitForFinished(60000))
    return run;
  // After a crash exitCode() means nothing, so it must not be taken for one of the program's own
  // statuses.
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

// Writes 600 frame times per receiver at 60 fps, from 120 ms to 120 + 599 * 1000 / 60 = 10103 ms.
// The second receiver lacks the rows from 3003 to 3486 ms, which are 30 frames, so it has 570 and
// one gap of 517 ms, from 2986 to 3503. Other tests build on these figures.
QString TestTavoReport::writeRecord(const QString& name, const QString& source) {
  QStringList rows;
  for (int receiver = 0; receiver < 2; ++receiver) {
    // Declared inside the receiver loop, so that the second receiver's measuring starts afresh and
    // carries nothing over from the first.
    QList<int> window{0};
    int prev = 0;
    for (int k = 0; k < 600; ++k) {
      const int t = 120 + k * 1000 / 60;
      if (receiver == 1 && t >= 3000 && t < 3500)
        continue;
      const FrameMeasure m = measureFrame(window, prev, t, 60, 1);
      // The rows number the receivers from 0, while the report and the facts given to
      // writeSummary() count from 1.
      rows << recordRow(source, 1280, 720, m.defaultFPS, t, receiver, m.fps, m.ping);
    }
  }
  const QString path = dir->filePath(name);
  QFile file(path);
  // QVERIFY returns without a value, so it cannot stand in a function that returns a string. The
  // empty path makes the calling test fail instead.
  if (!file.open(QIODevice::WriteOnly))
    return {};
  file.write((recordHeader() + '\n' + rows.join('\n') + '\n').toUtf8());
  return path;
}

// Builds the summary from the record's own rows plus the given facts, so the record must have been
// written before. A QVERIFY that fails in here marks the test as failed but leaves only this
// helper; the caller runs on.
void TestTavoReport::writeSummary(const QString& record, const TestFacts& test,
                                  const QVector<ReceiverFacts>& facts) {
  const QVector<ReceiverSummary> receivers = summariseRecord(readRecordFile(record).samples, facts);
  QFile file(summaryPathFor(record));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument(summaryJson(QFileInfo(record).fileName(), test, receivers)).toJson());
}

// Without a summary the rows are the single source of figures. They show the gap, but not losses,
// nominal rate or closing silence, so the table says "unknown" for what it lacks.
void TestTavoReport::tableFromRecordAlone() {
  const QString record = writeRecord("tavo_a.csv", "Studio (Cam 1)");
  const Run run = report({record});
  QCOMPARE(run.status, 2); // one receiver short
  QVERIFY2(run.out.contains("1 of 2 receivers kept full rate; receiver 2 of Studio (Cam 1): "),
           qPrintable(run.out));
  QVERIFY(run.out.contains("ms without frames"));
  const QStringList lines = run.out.split('\n');
  QVERIFY(lines.at(0).startsWith("Receiver  Source"));
  QVERIFY(lines.at(1).startsWith("1 ") && lines.at(1).contains("full-rate"));
  QVERIFY(lines.at(2).startsWith("2 ") && lines.at(2).contains("short"));
  QVERIFY(run.out.contains("unknown"));

  const Run json = report({"--json", record});
  const QJsonObject summary = QJsonDocument::fromJson(json.out.toUtf8()).object();
  QCOMPARE(summary.value("schema").toInt(), SummarySchemaVersion);
  QCOMPARE(summary.value("receiversAtFullRate").toInt(), 1);
  const QJsonObject second = summary.value("receivers").toArray().at(1).toObject();
  // Null keeps "not known" apart from a real 0, which would claim that nothing was lost.
  QVERIFY(second.value("lostBefore").isNull());
  QVERIFY(second.value("nominalRate").isNull());
  QVERIFY(second.value("closingSilenceMs").isNull());
  QCOMPARE(second.value("gaps").toInt(), 1);
}

void TestTavoReport::summaryBesideRecord() {
  const QString record = writeRecord("tavo_b.csv", "cam");
  // The facts agree with the rows that writeRecord() leaves: 600 frames for the first receiver,
  // and 570 received plus 30 lost for the second.
  ReceiverFacts first{"cam", 1, 60, 1, 600, 0, 0, 10200};
  ReceiverFacts second{"cam", 2, 60, 1, 570, 30, 0, 10200};
  TestFacts test;
  test.mode = "command line";
  test.host = "studio-pc";
  // Planned and actual length differ so that the closing sentence must name both: 10100 ms prints
  // as 10.1 s and 20000 ms as 20 s.
  test.plannedLengthMs = 20000;
  test.actualLengthMs = 10100;
  test.end = TestEnd::Stopped;
  writeSummary(record, test, {first, second});

  const Run run = report({record});
  QVERIFY2(run.out.contains("60/1"), qPrintable(run.out));
  QVERIFY2(run.out.contains("The test stopped by the user at 10.1 s of 20 s.\n"), qPrintable(run.out));
  QVERIFY(!run.out.contains("unknown"));
  const QStringList lines = run.out.split('\n');
  // The spaces around 30 keep it from matching inside a longer number of the same row.
  QVERIFY2(lines.at(2).contains(" 30 "), qPrintable(lines.at(2)));

  // The JSON printed equals the summary written beside the record.
  QFile beside(summaryPathFor(record));
  QVERIFY(beside.open(QIODevice::ReadOnly));
  // Both sides are parsed before they are compared, so layout may differ but no value may.
  QCOMPARE(QJsonDocument::fromJson(report({"--json", record}).out.toUtf8()),
           QJsonDocument::fromJson(beside.readAll()));
}

// Judged on frames by the receivers' own count: two frames lost make a
// receiver short, named by their cause, unless the tolerance allows them.
void TestTavoReport::toleranceJudges() {
  // Both receivers have counts of their own here. The record still holds the second one's 500 ms
  // stall, yet a tolerance of 2 gives status 0: once frames are counted, the count decides and the
  // gap in the rows does not.
  const QString record = writeRecord("tavo_t.csv", "cam");
  QVector<ReceiverFacts> facts;
  // The second script covers 200 + 1 + 200 + 1 + 198 = 600 frames, 2 of them lost. That is exactly
  // the tolerance used below, so the limit itself still passes.
  for (const char* script : {"rate 60/1 send 600", "rate 60/1 send 200 lose 1 send 200 lose 1 send 198"}) {
    Stream stream;
    stream.run(script);
    // Judged until just after the record's last row (at 10103 ms).
    ReceiverFacts f{"cam", int(facts.size()) + 1, 60, 1, 600, 0, 0, 10110};
    f.counted = stream.counted(10);
    facts.append(f);
  }
  writeSummary(record, TestFacts(), facts);

  const Run strict = report({record});
  QCOMPARE(strict.status, 2);
  QVERIFY2(strict.out.contains(
               "receiver 2 of cam: 2 frames lost before the receiver; it gives no evidence of why"),
           qPrintable(strict.out));
  QVERIFY(strict.out.contains("Judged on frames: every frame must arrive.\n"));
  const Run tolerant = report({"--tolerance", "2", record});
  QVERIFY2(tolerant.status == 0, qPrintable(tolerant.out));
  QVERIFY2(tolerant.out.contains("Judged on frames: up to 2 frames may go missing per receiver.\n"),
           qPrintable(tolerant.out));
  QCOMPARE(QJsonDocument::fromJson(report({"--json", "--tolerance", "2", record}).out.toUtf8())
               .object()
               .value("tolerance")
               .toInt(),
           2);
  // A tolerance that is negative or no number is refused with status 1, not read as 0.
  for (const char* bad : {"-1", "two"})
    QCOMPARE(report({"--tolerance", bad, record}).status, 1);
}

void TestTavoReport::summaryOfSchemaOne() {
  // A summary of the first schema: the planned length was lengthMs, nothing
  // told how the test ended.
  const QString record = writeRecord("tavo_v1.csv", "cam");
  QFile file(summaryPathFor(record));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(R"({"schema": 1, "lengthMs": 20000, "mode": "SINGLE", "receivers": [
      {"source": "cam", "receiver": 1, "nominalRate": "60/1", "lostBefore": 0, "droppedInside": 0,
       "endTimeMs": 10120},
      {"source": "cam", "receiver": 2, "nominalRate": "60/1", "lostBefore": 0, "droppedInside": 0,
       "endTimeMs": 10120}]})");
  // The handle stays in scope during the run, so it is closed here to push the buffered text to
  // disk before the program reads it.
  file.close();
  const Run run = report({"--json", record});
  // The summary reports no loss for either receiver, but an old summary has no frame counts to
  // judge by, and the gap in the rows still makes the second one short.
  QCOMPARE(run.status, 2);
  const QJsonObject summary = QJsonDocument::fromJson(run.out.toUtf8()).object();
  // The output uses the present schema whatever was read: lengthMs turns up as plannedLengthMs,
  // and the missing end of the test becomes null.
  QCOMPARE(summary.value("schema").toInt(), SummarySchemaVersion);
  QCOMPARE(summary.value("plannedLengthMs").toInt(), 20000);
  QVERIFY(summary.value("endReason").isNull());
  QCOMPARE(summary.value("receivers").toArray().at(0).toObject().value("nominalRate").toString(),
           QString("60/1"));
}

void TestTavoReport::unreadableSummaryFallsBackToTheRecord_data() {
  QTest::addColumn<QByteArray>("summary");
  QTest::addColumn<QString>("why");
  QTest::newRow("empty") << QByteArray() << "illegal value";
  // An empty "why" matches any message, so this row checks the path, the fallback notice and the
  // figures, but not the parser's wording.
  QTest::newRow("cut short") << QByteArray("{\"schema\": 2, \"receivers\": [") << "";
  QTest::newRow("newer schema") << QByteArray("{\"schema\": 99}") << "newer than this program reads";
}

void TestTavoReport::unreadableSummaryFallsBackToTheRecord() {
  // A summary that cannot be read never keeps the record beside it from
  // being read: the figures come from the record alone, and that is said.
  QFETCH(QByteArray, summary);
  QFETCH(QString, why);
  const QString record = writeRecord("tavo_d.csv", "cam");
  QFile file(summaryPathFor(record));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(summary);
  file.close();
  const Run run = report({record});
  QCOMPARE(run.status, 2);
  // The complaint goes to the error stream and names the summary, not the record. Standard output
  // carries the usual table, so a script reading it is not disturbed.
  QVERIFY2(run.err.startsWith("tavo-report: " + summaryPathFor(record) + ": "), qPrintable(run.err));
  QVERIFY2(run.err.contains(why) && run.err.contains("the figures come from the record alone"),
           qPrintable(run.err));
  QVERIFY2(run.out.contains("1 of 2 receivers kept full rate") && run.out.contains("unknown"),
           qPrintable(run.out));
}

void TestTavoReport::htmlPage() {
  // The commas and quotes also test the record's own quoting: the name must survive writing and
  // reading before it reaches the page.
  const QString record = writeRecord("tavo_c.csv", "<b>Cam</b> \"A\", & B");
  const QString page = dir->filePath("report.html");
  const Run run = report({record, "-o", page});
  // The status judges the receivers even when the result goes to a page: 2 here means that the
  // page was written and one receiver is short.
  QCOMPARE(run.status, 2);
  QFile file(page);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(file.readAll());
  QVERIFY(html.startsWith("<!DOCTYPE html>"));
  QVERIFY(html.contains("SHORT"));
  QVERIFY(html.contains("1 of 2 receivers kept full rate"));
  // Two charts for each of the two receivers.
  QCOMPARE(html.count("<svg"), 4); // frame rate and frame length per receiver
  QVERIFY(html.contains("class=\"gap\""));
  // The name from the network is text, never markup.
  QVERIFY(html.contains("&lt;b&gt;Cam&lt;/b&gt; &quot;A&quot;, &amp; B"));
  QVERIFY(!html.contains("<b>Cam"));
  // Self-contained: nothing to fetch, nothing to run.
  QVERIFY(!html.contains("<script"));
  QVERIFY(!html.contains("http://") && !html.contains("https://"));
}

void TestTavoReport::malformed_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("error");
  const QByteArray header = recordHeader().toUtf8() + '\n';
  const QByteArray good = "cam,1920,1080,60,100,1,2,0\n";
  // The text stops without a line break in the middle of the row, which must be told apart from a
  // complete row with too few fields, as in the next case.
  QTest::newRow("truncated row") << header + good + "cam,1920,1080,60,1"
                                 << "line 3: the file ends inside a row";
  QTest::newRow("wrong column count") << header + "cam,1920,1080,60,100,1,2\n"
                                      << "line 2: 7 fields";
  QTest::newRow("non-numeric field") << header + good + "cam,1920,1080,60,soon,1,2,0\n"
                                     << "line 3: \"soon\" is not a valid Time(ms)";
  QTest::newRow("empty file") << QByteArray() << "line 1: the file is empty";
  QTest::newRow("name with quotes and commas, unquoted") << header + "Cam \"A\", B,1920,1080,60,100,1,2,0\n"
                                                         << "line 2: a double quote inside an unquoted field";
}

void TestTavoReport::malformed() {
  QFETCH(QByteArray, text);
  QFETCH(QString, error);
  const QString record = dir->filePath("bad.csv");
  QFile file(record);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text);
  file.close();
  // A page is asked for so that the test can also prove that a bad record leaves none behind, not
  // even an empty one.
  const QString page = dir->filePath("bad.html");
  const Run run = report({record, "-o", page});
  QCOMPARE(run.status, 1);
  QVERIFY2(run.err.startsWith("tavo-report: " + record + " " + error), qPrintable(run.err));
  QVERIFY(run.out.isEmpty());
  QVERIFY(!QFile::exists(page));
}

// The prefix "summary" in a kind is more than a label: the test uses it to decide whether the run
// must fail or fall back to the rows.
void TestTavoReport::inputsThatAreNotFiles_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("error");
  QTest::newRow("record: symlink to /dev/zero") << "zero"
                                                << "it is not a regular file (a character device)";
  QTest::newRow("record: FIFO") << "fifo"
                                << "it is not a regular file (a FIFO)";
  QTest::newRow("record: folder") << "folder"
                                  << "it is not a regular file (a folder)";
  QTest::newRow("summary: FIFO") << "summary-fifo"
                                 << "tavo_s.json: it is not a regular file (a FIFO)";
  QTest::newRow("summary: symlink to /dev/zero")
      << "summary-zero"
      << "tavo_s.json: it is not a regular file (a character device)";
  // 1e308 is valid JSON and a finite double, so the parser lets it through and the range check on
  // the field has to catch it.
  QTest::newRow("summary: 1e308 frames lost")
      << "summary-1e308"
      << R"(tavo_s.json: receiver entry 2: "lostBefore" 1e+308 is outside what a test can produce)";
}

// Nothing here may block: a FIFO without a writer would hold an open(2)
// that waits, and /dev/zero never ends.
void TestTavoReport::inputsThatAreNotFiles() {
  QFETCH(QString, kind);
  QFETCH(QString, error);
  // The two names belong together: the program looks for the summary under the record's name with
  // the ending .json.
  QString record = dir->filePath("tavo_s.csv");
  const QString summary = dir->filePath("tavo_s.json");
  if (kind == "zero")
    QVERIFY(QFile::link("/dev/zero", record));
  else if (kind == "fifo")
    QCOMPARE(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
  else if (kind == "folder")
    QVERIFY(QDir().mkdir(record));
  else
    record = writeRecord("tavo_s.csv", "cam");
  if (kind == "summary-fifo")
    QCOMPARE(::mkfifo(QFile::encodeName(summary).constData(), 0600), 0);
  else if (kind == "summary-zero")
    QVERIFY(QFile::link("/dev/zero", summary));
  // The number is swapped in the finished text, so the rest of the file stays as the real writer
  // produces it. The check for 1e308 below matters: had the replacement matched nothing, this row
  // would test an ordinary summary.
  if (kind == "summary-1e308") {
    ReceiverFacts facts{"cam", 2, 60, 1, 570, 30, 0, 10200};
    writeSummary(record, TestFacts{}, {ReceiverFacts{"cam", 1}, facts});
    QFile file(summary);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray json = file.readAll().replace("\"lostBefore\": 30", "\"lostBefore\": 1e308");
    file.close();
    QVERIFY(json.contains("1e308"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
  }
  // A record that is no file is an error; a summary that cannot be read is
  // said so and left aside: the record is reported from its rows alone.
  const bool summaryOnly = kind.startsWith("summary");
  // Table and JSON are both tried. With a bad summary they still report the short receiver, status
  // 2; with a bad record they print nothing on standard output and give 1.
  for (const QStringList& args : {QStringList{record}, QStringList{"--json", record}}) {
    const Run run = report(args);
    QCOMPARE(run.status, summaryOnly ? 2 : 1);
    QVERIFY2(run.err.startsWith("tavo-report: ") && run.err.contains(error), qPrintable(run.err));
    QCOMPARE(run.out.isEmpty(), !summaryOnly);
  }
}

// The pairs with and without force show how far --force reaches: it permits replacing an ordinary
// existing file and nothing else in this table.
void TestTavoReport::outputOnlyWhereSafe_data() {
  QTest::addColumn<QString>("target"); // what -o names
  QTest::addColumn<bool>("force");
  QTest::addColumn<QString>("error"); // empty: the page is written
  QTest::newRow("the record itself") << "record" << false << "it is one of its own inputs";
  QTest::newRow("the record itself, forced") << "record" << true << "it is one of its own inputs";
  // A hard link has another path but is the same file, so comparing names would miss it and the
  // record would be overwritten.
  QTest::newRow("the record under another name") << "hardlink" << true << "it is one of its own inputs";
  QTest::newRow("its summary") << "summary" << true << "it is one of its own inputs";
  QTest::newRow("a FIFO") << "fifo" << true << "it is not a regular file (a FIFO)";
  // The output path is judged as the link itself, hence "a symbolic link". For inputs the link is
  // followed, and the same target is reported there as a character device.
  QTest::newRow("a symlink to /dev/zero") << "zero" << true << "it is not a regular file (a symbolic link)";
  QTest::newRow("a folder") << "folder" << true << "it is not a regular file (a folder)";
  QTest::newRow("an existing file") << "existing" << false << "it exists (--force replaces it)";
  QTest::newRow("an existing file, forced") << "existing" << true << QString();
  QTest::newRow("a new file") << "new" << false << QString();
  QTest::newRow("a missing folder") << "missing-folder" << true << "No such file or directory";
}

void TestTavoReport::outputOnlyWhereSafe() {
  QFETCH(QString, target);
  QFETCH(bool, force);
  QFETCH(QString, error);
  const QString record = writeRecord("tavo_o.csv", "cam");
  // A summary lies beside the record in every row, both as a possible target and as one of the
  // files counted at the end.
  writeSummary(record, TestFacts{}, {});
  QString path = dir->filePath("page.html");
  if (target == "record")
    path = record;
  else if (target == "hardlink")
    QCOMPARE(::link(QFile::encodeName(record).constData(), QFile::encodeName(path).constData()), 0);
  else if (target == "summary")
    path = summaryPathFor(record);
  else if (target == "fifo")
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  else if (target == "zero")
    QVERIFY(QFile::link("/dev/zero", path));
  else if (target == "folder")
    QVERIFY(QDir().mkdir(path));
  else if (target == "missing-folder")
    path = dir->filePath("no-such-folder/page.html");
  else if (target == "existing") {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("an earlier page");
  }
  // Describes the folder as text, so that two states can be compared: links by their target,
  // regular files by their content, the rest by name. isFile() is asked before open(), because
  // opening a FIFO for reading would wait for a writer. QDir::System is needed for FIFOs to be
  // listed at all.
  const auto state = [&] {
    QStringList entries;
    for (const QFileInfo& info :
         QDir(dir->path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
      QFile file(info.filePath());
      entries << info.fileName() + (info.isSymLink() ? " -> " + info.symLinkTarget()
                                    : info.isFile() && file.open(QIODevice::ReadOnly)
                                        ? " " + file.readAll().toBase64()
                                        : " (other)");
    }
    return entries;
  };
  const QStringList before = state();
  QStringList args{record, "-o", path};
  if (force)
    args << "--force";
  const Run run = report(args);
  if (!error.isEmpty()) {
    QCOMPARE(run.status, 1);
    // The whole error stream is compared, so a second message or a stray warning fails the test
    // too.
    QCOMPARE(run.err, "tavo-report: cannot write " + path + ": " + error + "\n");
    QCOMPARE(state(), before); // nothing replaced, nothing left behind
    return;
  }
  QCOMPARE(run.status, 2);
  QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
  QFile page(path);
  QVERIFY(page.open(QIODevice::ReadOnly));
  QVERIFY(page.readAll().startsWith("<!DOCTYPE html>"));
  // The three are the record, its summary and the page.
  QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 3); // no temporary file left
}

void TestTavoReport::controlCharactersPrintedHarmless() {
  // A name from the network that would colour the terminal, move its cursor,
  // overwrite the line and turn the text around.
  const QString name = QString::fromUtf8("Cam\x1b[31m RED\x1b]0;title\x07\rX\u009b2J\u202eevil");
  const QString record = writeRecord("tavo_e.csv", name);
  const Run table = report({record});
  QCOMPARE(table.status, 2);
  // Beside the plain control characters, U+009B is the one-character form of ESC [ and U+202E
  // reverses the direction of the text after it.
  for (const QString& raw :
       {QString("\x1b"), QString("\x07"), QString("\r"), QString(QChar(0x9b)), QString(QChar(0x202e))})
    QVERIFY2(!table.out.contains(raw), qPrintable(table.out));
  QVERIFY2(table.out.contains("Cam\\x1b[31m RED\\x1b]0;title\\x07\\x0dX\\x9b2J\\u202eevil"),
           qPrintable(table.out));

  // The JSON escapes them and still means the name.
  const Run json = report({"--json", record});
  QVERIFY(!json.out.contains(QChar(0x9b)) && !json.out.contains(QChar(0x202e)) && !json.out.contains('\x1b'));
  const QJsonObject summary = QJsonDocument::fromJson(json.out.toUtf8()).object();
  // Parsing undoes the escapes, so the name comes back unchanged, character by character.
  QCOMPARE(summary.value("receivers").toArray().at(0).toObject().value("source").toString(), name);

  // An error quoting a field of the file does not pass it on raw either.
  QFile file(dir->filePath("bad.csv"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  // The escape sequence stands in the time column, which makes the reader quote it in its message.
  file.write(recordHeader().toUtf8() + "\ncam,1920,1080,60,\x1b[2J,1,2,0\n");
  file.close();
  const Run bad = report({file.fileName()});
  QCOMPARE(bad.status, 1);
  QVERIFY2(bad.err.contains("\"\\x1b[2J\" is not a valid Time(ms)") && !bad.err.contains('\x1b'),
           qPrintable(bad.err));
}

// The guiless variant creates a QCoreApplication for QProcess but needs no display.
QTEST_GUILESS_MAIN(TestTavoReport)
#include "tst_tavoreport.moc"
