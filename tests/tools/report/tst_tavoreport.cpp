// tavo-report run as a person would: the table, the JSON and the HTML page
// of small records, and a clear error for every malformed one.
#include "ndi/framemeasure.h"
#include "ndi/recordfile.h"
#include "ndi/recordsummary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestTavoReport : public QObject {
  Q_OBJECT

private slots:
  void init();
  void tableFromRecordAlone();
  void summaryBesideRecord();
  void htmlPage();
  void malformed_data();
  void malformed();

private:
  struct Run {
    int status = -1;
    QString out;
    QString err;
  };
  Run report(const QStringList& args);
  // Two receivers on one source, the second with a 500 ms stall.
  QString writeRecord(const QString& name, const QString& source);

  std::unique_ptr<QTemporaryDir> dir;
};

void TestTavoReport::init() {
  dir = std::make_unique<QTemporaryDir>();
  QVERIFY(dir->isValid());
}

TestTavoReport::Run TestTavoReport::report(const QStringList& args) {
  QProcess process;
  process.start(TAVO_REPORT_PROGRAM, args);
  Run run;
  if (!process.waitForFinished(60000))
    return run;
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

QString TestTavoReport::writeRecord(const QString& name, const QString& source) {
  QStringList rows;
  for (int receiver = 0; receiver < 2; ++receiver) {
    QList<int> window{0};
    int prev = 0;
    for (int k = 0; k < 600; ++k) {
      const int t = 120 + k * 1000 / 60;
      if (receiver == 1 && t >= 3000 && t < 3500)
        continue;
      const FrameMeasure m = measureFrame(window, prev, t, 60, 1);
      rows << recordRow(source, 1280, 720, m.defaultFPS, t, receiver, m.fps, m.ping);
    }
  }
  const QString path = dir->filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return {};
  file.write((recordHeader() + '\n' + rows.join('\n') + '\n').toUtf8());
  return path;
}

void TestTavoReport::tableFromRecordAlone() {
  const QString record = writeRecord("tavo_a.csv", "Studio (Cam 1)");
  const Run run = report({record});
  QCOMPARE(run.status, 2); // one receiver short
  QVERIFY2(run.out.contains("1 of 2 receivers kept full rate; receiver 2 of Studio (Cam 1): "),
           qPrintable(run.out));
  QVERIFY(run.out.contains("ms without a frame"));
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
  QVERIFY(second.value("lostBefore").isNull());
  QVERIFY(second.value("nominalRate").isNull());
  QVERIFY(second.value("closingSilenceMs").isNull());
  QCOMPARE(second.value("gaps").toInt(), 1);
}

void TestTavoReport::summaryBesideRecord() {
  const QString record = writeRecord("tavo_b.csv", "cam");
  ReceiverFacts first{"cam", 1, 60, 1, 600, 0, 0, 10200};
  ReceiverFacts second{"cam", 2, 60, 1, 570, 30, 0, 10200};
  TestFacts test;
  test.mode = "command line";
  test.host = "studio-pc";
  QString error;
  QVERIFY2(writeSummaryBeside(record, test, {first, second}, &error), qPrintable(error));

  const Run run = report({record});
  QVERIFY2(run.out.contains("60/1"), qPrintable(run.out));
  QVERIFY(!run.out.contains("unknown"));
  const QStringList lines = run.out.split('\n');
  QVERIFY2(lines.at(2).contains(" 30 "), qPrintable(lines.at(2)));

  // The JSON printed equals the summary written beside the record.
  QFile beside(summaryPathFor(record));
  QVERIFY(beside.open(QIODevice::ReadOnly));
  QCOMPARE(QJsonDocument::fromJson(report({"--json", record}).out.toUtf8()),
           QJsonDocument::fromJson(beside.readAll()));
}

void TestTavoReport::htmlPage() {
  const QString record = writeRecord("tavo_c.csv", "<b>Cam</b> \"A\", & B");
  const QString page = dir->filePath("report.html");
  const Run run = report({record, "-o", page});
  QCOMPARE(run.status, 2);
  QFile file(page);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(file.readAll());
  QVERIFY(html.startsWith("<!DOCTYPE html>"));
  QVERIFY(html.contains("SHORT"));
  QVERIFY(html.contains("1 of 2 receivers kept full rate"));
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
  const QString page = dir->filePath("bad.html");
  const Run run = report({record, "-o", page});
  QCOMPARE(run.status, 1);
  QVERIFY2(run.err.startsWith("tavo-report: " + record + " " + error), qPrintable(run.err));
  QVERIFY(run.out.isEmpty());
  QVERIFY(!QFile::exists(page));
}

QTEST_GUILESS_MAIN(TestTavoReport)
#include "tst_tavoreport.moc"
