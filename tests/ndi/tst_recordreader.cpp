// Reading a test record back: the writer's own rows come back exactly, and
// every malformed file is an error that names its line.
#include "ndi/recordfile.h"
#include "ndi/recordreader.h"

#include <QtTest>

// Feeds record text to readRecord and checks either the samples or the error that comes back. Each
// slot ending in _data fills the table for the slot of the same name, which Qt Test then runs once
// for each row. The round trip builds its text with recordHeader and recordRow, so writer and
// reader are tested against each other. The malformed files are typed out by hand, most of them
// behind a real header, so that the fault lies in the rows.
class TestRecordReader : public QObject {
  Q_OBJECT

private slots:
  void roundTrip_data();
  void roundTrip();
  void malformed_data();
  void malformed();
  void recordWithoutSamples();
};

namespace {

// Ends each row with a line feed, the last one too, because the reader takes a row without its
// line end as cut off.
QByteArray record(const QStringList& rows) {
  QByteArray text = recordHeader().toUtf8() + '\n';
  for (const QString& row : rows)
    text += row.toUtf8() + '\n';
  return text;
}

} // namespace

void TestRecordReader::roundTrip_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("plain") << "Studio (Cam 1)";
  QTest::newRow("comma") << "Studio, Cam 1";
  QTest::newRow("quotes") << "Say \"hi\", \"there\"";
  // The quoted line feed spreads this row over two lines of text; the second sample in roundTrip
  // shows that reading resumes at the right place after it.
  QTest::newRow("line break") << "two\nlines";
  QTest::newRow("non-ASCII") << "Kamera Süd (日本)";
  // A spreadsheet can take a cell that starts with an equals sign, a minus or a tab for something
  // other than text, so these names must come back character for character.
  QTest::newRow("formula") << "=HYPERLINK(\"x\")";
  QTest::newRow("minus") << "-cam";
  QTest::newRow("tab first") << "\tcam";
}

void TestRecordReader::roundTrip() {
  QFETCH(QString, name);
  const QByteArray text = record({recordRow(name, 1920, 1080, 59, 1234, 2, 59.9401, 17),
                                  recordRow("other", 640, 360, 25, 1274, 0, 2, 40)});
  const RecordReadResult result = readRecord(text);
  QVERIFY2(result.ok(), qPrintable(result.error));
  QCOMPARE(result.samples.size(), 2);
  const RecordSample& s = result.samples.first();
  QCOMPARE(s.sourceName, name);
  QCOMPARE(s.width, 1920);
  QCOMPARE(s.height, 1080);
  QCOMPARE(s.defaultFPS, 59.0);
  QCOMPARE(s.time, 1234);
  // recordRow was given 2: the writer's argument counts receivers from 0, the record from 1.
  QCOMPARE(s.receiverIndex, 3);
  QCOMPARE(s.fps, 59.9401);
  QCOMPARE(s.frameLength, 17);
  QCOMPARE(result.samples.last().sourceName, QString("other"));
}

void TestRecordReader::malformed_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("error");
  const QByteArray header = recordHeader().toUtf8() + '\n';
  const QByteArray good = "A,1920,1080,59,100,1,59.9,17\n";
  QTest::newRow("empty file") << QByteArray() << "line 1: the file is empty";
  QTest::newRow("another header") << QByteArray("Name,Width\n") + good << "line 1: not a Tavo test record";
  QTest::newRow("header cut") << recordHeader().toUtf8().left(30) << "line 1: not a Tavo test record";
  QTest::newRow("truncated row") << header + good + "A,1920,10"
                                 << "line 3: the file ends inside a row";
  QTest::newRow("truncated quoted name") << header + good + "\"A, b"
                                         << "line 3: the file ends inside a quoted";
  QTest::newRow("too few fields") << header + good + "A,1920,1080,59,100,1,59.9\n"
                                  << "line 3: 7 fields where a row has 8";
  QTest::newRow("unquoted comma") << header + "Studio, Cam 1,1920,1080,59,100,1,59.9,17\n"
                                  << "line 2: 9 fields where a row has 8";
  QTest::newRow("non-numeric width") << header + "A,wide,1080,59,100,1,59.9,17\n"
                                     << "line 2: \"wide\" is not a valid Frame Width";
  QTest::newRow("non-numeric fps") << header + "A,1920,1080,59,100,1,fast,17\n"
                                   << "line 2: \"fast\" is not a valid Received FPS";
  // Qt's number parsing accepts inf as a double, so a successful conversion alone is not enough
  // here.
  QTest::newRow("not a finite fps") << header + "A,1920,1080,59,100,1,inf,17\n"
                                    << "line 2: \"inf\" is not a valid Received FPS";
  QTest::newRow("receiver 0") << header + "A,1920,1080,59,100,0,59.9,17\n"
                              << "line 2: \"0\" is not a valid Receiver Index";
  QTest::newRow("negative time") << header + "A,1920,1080,59,-5,1,59.9,17\n"
                                 << "line 2: \"-5\" is not a valid Time(ms)";
  QTest::newRow("quote inside a field") << header + "A\"b,1920,1080,59,100,1,59.9,17\n"
                                        << "line 2: a double quote inside an unquoted field";
  QTest::newRow("text after closing quote") << header + "\"A\"b,1920,1080,59,100,1,59.9,17\n"
                                            << "line 2: text after a closing double quote";
  QTest::newRow("line count after quoted line break")
      << header + "\"two\nlines\",1920,1080,59,100,1,59.9,17\nB,1\n"
      << "line 4: 2 fields";
  // An empty line with a row after it counts as a row of one empty field, unlike the single empty
  // line at the end that recordWithoutSamples accepts.
  QTest::newRow("empty row inside") << header + "\n" + good << "line 2: 1 fields where a row has 8";
}

void TestRecordReader::malformed() {
  QFETCH(QByteArray, text);
  QFETCH(QString, error);
  const RecordReadResult result = readRecord(text);
  QVERIFY(!result.ok());
  QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
  // A failed read hands back no samples at all, not even the good row that came before the bad
  // one.
  QVERIFY(result.samples.isEmpty());
}

void TestRecordReader::recordWithoutSamples() {
  // The command line writes the header and one empty line when no sample had a frame.
  const RecordReadResult result = readRecord(recordHeader().toUtf8() + "\n\n");
  QVERIFY2(result.ok(), qPrintable(result.error));
  QVERIFY(result.samples.isEmpty());
  // Saved again with CR LF line ends.
  const RecordReadResult crlf = readRecord(recordHeader().toUtf8() + "\r\nA,1920,1080,59,100,1,59.9,17\r\n");
  QVERIFY2(crlf.ok(), qPrintable(crlf.error));
  QCOMPARE(crlf.samples.size(), 1);
  // The last field is the one next to the carriage return, so it shows that the CR was taken as
  // part of the line end and not of the number.
  QCOMPARE(crlf.samples.first().frameLength, 17);
}

QTEST_APPLESS_MAIN(TestRecordReader)
#include "tst_recordreader.moc"
