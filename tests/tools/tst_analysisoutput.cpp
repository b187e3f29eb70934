// The analysis tool's lines and the benchmark tool's output as the window
// reads them: pure functions over text.
#include "tools/analysisoutput.h"
#include "tools/benchmarkoutput.h"
#include "tools/linecarry.h"

#include <QtTest>

// Checks the functions that turn tool output into figures, mostly with tables: Qt Test runs a slot
// once for each row that the slot of the same name plus "_data" has filled in. A row holds the
// input and the expected result, which the slot fetches by column name, so the names and types in
// both slots have to agree. LineCarry is fed in pieces as a process would deliver them, while the
// parse functions get complete text. The slots share no state and can run in any order.
class AnalysisOutputTest : public QObject {
  Q_OBJECT

private slots:
  void time_data();
  void time();
  void sampleTime_data();
  void sampleTime();
  void dataRate_data();
  void dataRate();
  void videoRecv_data();
  void videoRecv();
  void splitLines_data();
  void splitLines();
  void overlongLineDroppedWhole();
  void benchmark_data();
  void benchmark();
  void barColour_data();
  void barColour();
};

void AnalysisOutputTest::time_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QTime>("expected");
  QTest::newRow("data rate") << "10:15:30.250: Video data rate (MBps) Avg=12.5" << QTime(10, 15, 30, 250);
  QTest::newRow("receive") << "10:15:31.000: Video recv (mS) Min=10.1 Max=20.2 Avg=15" << QTime(10, 15, 31);
  QTest::newRow("midnight") << "00:00:00.000: x" << QTime(0, 0);
  // The stamp counts only with both the colon and a blank behind it, so this row and "no colon"
  // give no time.
  QTest::newRow("no blank") << "10:15:30.250:" << QTime();
  QTest::newRow("no stamp") << "Video recv (mS) Min=10.1 Max=20.2 Avg=15" << QTime();
  QTest::newRow("no colon") << "10:15:30.250 Video data rate (MBps) Avg=12.5" << QTime();
  QTest::newRow("leading blank") << " 10:15:30.250: Video data rate (MBps) Avg=12.5" << QTime();
  // QTime holds hours 0 to 23 only, so a stamp with the right shape can still give an invalid
  // time.
  QTest::newRow("hour 24") << "24:00:00.000: x" << QTime();
  QTest::newRow("empty") << "" << QTime();
}

void AnalysisOutputTest::time() {
  QFETCH(QString, line);
  QFETCH(QTime, expected);
  const QTime parsed = parseTime(line);
  // An invalid expected time stands for "no stamp". Validity is compared first, and the value only
  // where there is one.
  QCOMPARE(parsed.isValid(), expected.isValid());
  if (expected.isValid())
    QCOMPARE(parsed, expected);
}

void AnalysisOutputTest::sampleTime_data() {
  QTest::addColumn<QTime>("start");
  QTest::addColumn<QTime>("sample");
  QTest::addColumn<int>("ms");
  QTest::newRow("first") << QTime(10, 15, 30, 250) << QTime(10, 15, 30, 250) << 0;
  QTest::newRow("a second later") << QTime(10, 15, 30, 250) << QTime(10, 15, 31, 250) << 1000;
  // The plain difference is negative here, -86398500 ms. Adding a day of 86400000 ms gives the
  // expected 1500.
  QTest::newRow("across midnight") << QTime(23, 59, 59, 500) << QTime(0, 0, 1, 0) << 1500;
  // An invalid time is taken as 00:00:00, one second before the start. That wraps to the next day:
  // 86400000 - 1000 = 86399000.
  QTest::newRow("invalid sample counts as midnight") << QTime(0, 0, 1) << QTime() << 86399000;
}

void AnalysisOutputTest::sampleTime() {
  QFETCH(QTime, start);
  QFETCH(QTime, sample);
  // QTEST fetches the expected value with the type of the first argument, so the column has to be
  // registered with exactly the type sampleTimeMs returns.
  QTEST(sampleTimeMs(start, sample), "ms");
}

void AnalysisOutputTest::dataRate_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("counts");
  QTest::addColumn<double>("rate");
  QTest::newRow("example") << "10:15:30.250: Video data rate (MBps) Avg=12.5" << true << 12.5;
  QTest::newRow("blanks around") << "10:15:30.250: Video data rate (MBps) Avg=  7.25  " << true << 7.25;
  // Everything behind "Avg=" has to be the number; blanks around it are tolerated, but "12.5
  // Max=20" refuses the line.
  QTest::newRow("text after Avg") << "10:15:30.250: Video data rate (MBps) Avg=12.5 Max=20" << false << 0.0;
  // A rate has to be above zero to count, unlike the receive times below, where a line of zeros is
  // accepted.
  QTest::newRow("zero") << "10:15:30.250: Video data rate (MBps) Avg=0" << false << 0.0;
  QTest::newRow("negative") << "10:15:30.250: Video data rate (MBps) Avg=-3" << false << 0.0;
  QTest::newRow("not a number") << "10:15:30.250: Video data rate (MBps) Avg=fast" << false << 0.0;
  // QString's number conversion accepts "inf" and "nan" as valid doubles, so its success flag
  // alone does not keep these two rows out.
  QTest::newRow("infinite") << "10:15:30.250: Video data rate (MBps) Avg=inf" << false << 0.0;
  QTest::newRow("nan") << "10:15:30.250: Video data rate (MBps) Avg=nan" << false << 0.0;
  QTest::newRow("no Avg") << "10:15:30.250: Video data rate (MBps) 12.5" << false << 0.0;
  QTest::newRow("other line") << "10:15:30.250: Audio data rate (MBps) Avg=1" << false << 0.0;
}

void AnalysisOutputTest::dataRate() {
  QFETCH(QString, line);
  QFETCH(bool, counts);
  QFETCH(double, rate);
  // No row expects -1, so a parser that returns true without writing the rate fails the
  // comparison. The 0.0 in refused rows is filler and is not compared.
  double parsed = -1;
  QCOMPARE(parseDataRate(line, &parsed), counts);
  if (counts)
    QCOMPARE(parsed, rate);
}

void AnalysisOutputTest::videoRecv_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("counts");
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::addColumn<double>("avg");
  QTest::newRow("example") << "10:15:31.000: Video recv (mS) Min=10.1 Max=20.2 Avg=15" << true << 10.1 << 20.2
                           << 15.0;
  // The three figures are found by their names, not by position, and other text may follow a
  // number.
  QTest::newRow("any order") << "x Video recv (mS) Avg=3 Min=1 Max=5" << true << 1.0 << 5.0 << 3.0;
  QTest::newRow("zero") << "x Video recv (mS) Min=0 Max=0 Avg=0" << true << 0.0 << 0.0 << 0.0;
  // Unreadable text becomes 0 and the line still counts, whereas an infinite value, further down,
  // refuses the whole line.
  QTest::newRow("not a number reads 0")
      << "x Video recv (mS) Min=a Max=20 Avg=15" << true << 0.0 << 20.0 << 15.0;
  // The second Min=9 is ignored: the first Min in the line gives 1.
  QTest::newRow("first occurrence") << "x Video recv (mS) Min=1 Max=2 Avg=3 Min=9" << true << 1.0 << 2.0
                                    << 3.0;
  QTest::newRow("no Min") << "10:15:31.000: Video recv (mS) Max=20.2 Avg=15" << false << 0.0 << 0.0 << 0.0;
  QTest::newRow("no Max") << "10:15:31.000: Video recv (mS) Min=1 Avg=15" << false << 0.0 << 0.0 << 0.0;
  QTest::newRow("infinite") << "x Video recv (mS) Min=1 Max=inf Avg=15" << false << 0.0 << 0.0 << 0.0;
  QTest::newRow("other line") << "x Audio recv (mS) Min=1 Max=2 Avg=3" << false << 0.0 << 0.0 << 0.0;
}

void AnalysisOutputTest::videoRecv() {
  QFETCH(QString, line);
  QFETCH(bool, counts);
  double min = -1, max = -1, avg = -1;
  QCOMPARE(parseVideoRecv(line, &min, &max, &avg), counts);
  // Refused rows carry only filler figures, so they end once the return value has been compared.
  if (!counts)
    return;
  QTEST(min, "min");
  QTEST(max, "max");
  QTEST(avg, "avg");
}

void AnalysisOutputTest::splitLines_data() {
  // Each element of "pieces" is handed over in one feed() call, so the list sets where the reads
  // are cut.
  QTest::addColumn<QByteArrayList>("pieces");
  QTest::addColumn<QStringList>("lines");
  const QString rate = QStringLiteral("10:15:30.250: Video data rate (MBps) Avg=12.5");
  QTest::newRow("whole") << QByteArrayList{rate.toUtf8() + "\n"} << QStringList{rate};
  // Taking the first piece for a line would give a believable but wrong rate of 12 instead of
  // 12.5.
  QTest::newRow("split in a number") << QByteArrayList{"10:15:30.250: Video data rate (MBps) Avg=12", ".5\n"}
                                     << QStringList{rate};
  // A line end arriving alone completes the text held so far. The final "b" has no line end, so it
  // comes out of finish().
  QTest::newRow("split at the line end")
      << QByteArrayList{rate.toUtf8(), "\n", "a\nb"} << QStringList{rate, "a", "b"};
  // The first CR and its LF arrive in different pieces, so the CR can be recognised as part of the
  // line end only after joining them.
  QTest::newRow("crlf") << QByteArrayList{"a\r", "\nb\r\n"} << QStringList{"a", "b"};
  // The lambda is called on the spot to build five pieces of one byte. Going through a QByteArray
  // leaves out the terminating zero that looping over the literal itself would include.
  QTest::newRow("byte by byte") << [] {
    QByteArrayList bytes;
    for (char c : QByteArray("ab\ncd"))
      bytes << QByteArray(1, c);
    return bytes;
  }() << QStringList{"ab", "cd"};
  // The bytes C3 A9 together encode é. Decoding each piece by itself would damage the character,
  // so bytes have to be joined before they become text.
  QTest::newRow("utf-8 split") << QByteArrayList{"Q \xc3", "\xa9 Cam\n"}
                               << QStringList{QStringLiteral("Q é Cam")};
}

void AnalysisOutputTest::splitLines() {
  QFETCH(QByteArrayList, pieces);
  LineCarry carry;
  QStringList lines;
  for (const QByteArray& piece : pieces)
    lines << carry.feed(piece);
  // An empty result means nothing was left over; adding it would put a blank line at the end of
  // the list.
  const QString last = carry.finish();
  if (!last.isEmpty())
    lines << last;
  QTEST(lines, "lines");
}

void AnalysisOutputTest::overlongLineDroppedWhole() {
  LineCarry carry;
  // Ten bytes beyond the limit and still no line end, so the carry has to give up this line before
  // seeing where it stops.
  QStringList lines = carry.feed(QByteArray(LineCarry::kMaxLineBytes + 10, 'x'));
  // The text up to the first line end still belongs to the overlong line. It must not surface as a
  // rate of 5, although it looks like a proper line; reading resumes with "next".
  lines << carry.feed(" 10:15:30.250: Video data rate (MBps) Avg=5\nnext\n");
  QCOMPARE(lines, QStringList{"next"});
}

void AnalysisOutputTest::benchmark_data() {
  QTest::addColumn<QByteArray>("output");
  QTest::addColumn<int>("cores");
  QTest::addColumn<double>("streams");
  // 0 is the value for a figure that the output does not contain, for cores and streams alike.
  QTest::newRow("nothing") << QByteArray() << 0 << 0.0;
  QTest::newRow("example") << QByteArray("Preparing : 16 CPU cores detected.\nStep 1 : 1 streams\n"
                                         "**** Results : 38 Streams of 1080p ****\n")
                           << 16 << 38.0;
  // The fraction survives parsing, and a last line without a line end is still read.
  QTest::newRow("fraction") << QByteArray("**** Results : 38.9 Streams of 1080p ****") << 0 << 38.9;
  QTest::newRow("Results at the start ignored")
      << QByteArray("Results : 12 Streams of 1080p ****\n") << 0 << 0.0;
  QTest::newRow("blanks around") << QByteArray("   Preparing : 8 CPU cores detected.  \r\n") << 8 << 0.0;
  // The core line has to end with "detected."; only surrounding white space, including a CR, is
  // forgiven.
  QTest::newRow("further words") << QByteArray("Preparing : 8 CPU cores detected. Really.\n") << 0 << 0.0;
  QTest::newRow("last wins") << QByteArray(
                                    "Preparing : 8 CPU cores detected.\nPreparing : 4 CPU cores detected.\n")
                             << 4 << 0.0;
  // The parser does not cap the count; fitting large values into a bar is left to the display.
  QTest::newRow("over 24") << QByteArray("Preparing : 64 CPU cores detected.\n") << 64 << 0.0;
  QTest::newRow("not a number") << QByteArray("**** Results : many Streams of 1080p ****\n") << 0 << 0.0;
}

void AnalysisOutputTest::benchmark() {
  QFETCH(QByteArray, output);
  const BenchmarkFigures figures = parseBenchmarkOutput(output);
  QTEST(figures.cores, "cores");
  QFETCH(double, streams);
  // Both sides are narrowed to float because 38.9 has no exact binary form: its float and double
  // values differ by more than QCOMPARE tolerates for doubles.
  QCOMPARE(float(figures.streams), float(streams));
}

void AnalysisOutputTest::barColour_data() {
  QTest::addColumn<int>("streams");
  QTest::addColumn<QString>("colour");
  QTest::newRow("0") << 0 << "#ff1010";
  // The rows sit on both sides of each boundary: 25 is the last red value, 50 the last orange one,
  // and green starts at 51.
  QTest::newRow("25") << 25 << "#ff1010";
  QTest::newRow("26") << 26 << "#ff8810";
  QTest::newRow("50") << 50 << "#ff8810";
  QTest::newRow("51") << 51 << "#10ff10";
}

void AnalysisOutputTest::barColour() {
  QFETCH(int, streams);
  QTEST(streamBarColour(streams), "colour");
}

// No application object is created, so the functions tested here must work without one and without
// an event loop.
QTEST_APPLESS_MAIN(AnalysisOutputTest)
#include "tst_analysisoutput.moc"
