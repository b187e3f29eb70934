// The data file's writer and reader, without a window.
#include "mainwindow/datafile.h"

#include <QtTest>

Q_DECLARE_METATYPE(DataBlock)

namespace {

// Builds a block as the writer takes it and the reader returns it. Each inner list is one
// receiver's rows laid end to end, time first, so {16, 0, 33, 59.94} is the two rows "16 0" and
// "33 59.94".
DataBlock block(const QByteArray& tag, int maxX, int maxY, const QVector<QVector<double>>& series) {
  DataBlock b;
  b.tag = tag;
  b.maxX = maxX;
  b.maxY = maxY;
  b.series = series;
  return b;
}

// The layout line by line: the test tag, then for each block its tag, the ends of the two axes,
// the number of series, and for each series its number of rows and the rows themselves. Here "60
// 90", "1" and "2" announce one series of two rows.
const QByteArray example = "SINGLETEST\n"
                           "FPSCHART\n60 90\n1\n2\n16 0\n33 59.94\n"
                           "PINGCHART\n60 20\n1\n2\n16 0\n33 17\n";

} // namespace

// The slots pass byte arrays straight to DataFile and share no state, so each can run alone and in
// any order.
class DataFileTest : public QObject {
  Q_OBJECT

private slots:
  void writesTheExampleByteForByte();
  void numbersKeepSixDigits();
  void roundTrip();
  void emptyFiles();
  void malformedFiles_data();
  void malformedFiles();
  void hugeCountsAllocateNothing();
};

void DataFileTest::writesTheExampleByteForByte() {
  const QVector<DataBlock> blocks{block("FPSCHART", 60, 90, {{16, 0, 33, 59.94}}),
                                  block("PINGCHART", 60, 20, {{16, 0, 33, 17}})};
  // Compared as bytes, so a changed space, line end or number format fails here even if the reader
  // would still accept it.
  QCOMPARE(DataFile::write("SINGLETEST", blocks), example);
  const DataFileContent read = DataFile::read(example);
  QCOMPARE(read.testTag, QByteArray("SINGLETEST"));
  QVERIFY(read.fault.isEmpty());
  QCOMPARE(read.blocks.size(), 2);
  QCOMPARE(read.blocks[0].series, blocks[0].series);
  QCOMPARE(read.blocks[1].maxY, 20);
}

void DataFileTest::numbersKeepSixDigits() {
  // A latency row holds four numbers, so these four values make one row and the count line says 1.
  // Six significant digits turn 1500000 into 1.5e+06 and round 0.000123456789 to 0.000123457.
  const QByteArray text = DataFile::write(
      "ANALYSISTEST", {block("LATENCYCHART", 70, 100, {{1000, 5000, 1500000, 0.000123456789}})});
  QCOMPARE(text, QByteArray("ANALYSISTEST\nLATENCYCHART\n70 100\n1\n1\n1000 5000 1.5e+06 0.000123457\n"));
  // The axis end drops the fraction instead of rounding, so 59.94 gives 59. Values beyond int stop
  // at INT_MAX, because C++ leaves converting such a double undefined.
  QCOMPARE(DataFile::axisEnd(59.94), 59);
  QCOMPARE(DataFile::axisEnd(0.5), 0);
  QCOMPARE(DataFile::axisEnd(1e300), INT_MAX);
}

void DataFileTest::roundTrip() {
  // A MULTIPLE test of three sources, one of them without samples, and an
  // analysis file.
  const QVector<DataBlock> multi{block("FPSCHART", 120, 70, {{16, 0, 33, 59.94, 50, 61.25}, {}, {20, 30.5}}),
                                 block("PINGCHART", 120, 10, {{16, 16.7}, {}, {20, 33.3333333}})};
  DataFileContent read = DataFile::read(DataFile::write("MULTITEST", multi));
  QVERIFY(read.fault.isEmpty());
  QCOMPARE(read.testTag, QByteArray("MULTITEST"));
  QCOMPARE(read.blocks.size(), 2);
  QCOMPARE(read.blocks[0].series.size(), 3);
  QCOMPARE(read.blocks[0].series[0], multi[0].series[0]);
  // A receiver without samples still takes its place in the file; if it were left out, the third
  // receiver would come back as the second.
  QVERIFY(read.blocks[0].series[1].isEmpty());
  // Compared with the rounded value, since 33.3333333 was cut to six digits when it was written.
  QCOMPARE(read.blocks[1].series[2], (QVector<double>{20, 33.3333}));
  QCOMPARE(read.blocks[0].maxX, 120);
  QCOMPARE(read.blocks[0].maxY, 70);

  const QVector<DataBlock> analysis{block("LATENCYCHART", 70, 100, {{1000, 5.5, 9, 2, 2000, 6, 12.25, 1.5}}),
                                    block("DATARATECHART", 70, 200, {{1000, 125.5}})};
  // The row width follows from the chart's tag: the eight latency numbers are two rows of four,
  // the two data rate numbers one row of two. A wrong width would leave the reader out of step for
  // the rest of the file.
  read = DataFile::read(DataFile::write("ANALYSISTEST", analysis));
  QVERIFY(read.fault.isEmpty());
  QCOMPARE(read.blocks[0].series, analysis[0].series);
  QCOMPARE(read.blocks[1].series, analysis[1].series);
}

void DataFileTest::emptyFiles() {
  // BENCHMARK mode exports nothing at all.
  QCOMPARE(DataFile::write(QByteArray(), {}), QByteArray());
  // White space alone counts as an empty file, not as a damaged one.
  for (const QByteArray& text : {QByteArray(), QByteArray(" \n\t\r\n")}) {
    const DataFileContent read = DataFile::read(text);
    QVERIFY(read.testTag.isEmpty());
    QVERIFY(read.blocks.isEmpty());
    QVERIFY(read.fault.isEmpty());
  }
  const DataFileContent tagOnly = DataFile::read("MULTITEST\n");
  QCOMPARE(tagOnly.testTag, QByteArray("MULTITEST"));
  QVERIFY(tagOnly.blocks.isEmpty() && tagOnly.fault.isEmpty());
}

void DataFileTest::malformedFiles_data() {
  QTest::addColumn<QByteArray>("text");
  // The number of blocks that survive the reading; blocks completed before a fault are kept.
  QTest::addColumn<int>("blocks");
  QTest::addColumn<bool>("fault");
  // What the first series of the first block must hold; an empty list means it is not checked.
  QTest::addColumn<QVector<double>>("firstSeries");
  const QByteArray fps = "FPSCHART\n60 90\n1\n2\n16 0\n33 59.94\n";
  const QVector<double> fpsRows{16, 0, 33, 59.94};
  // The first word is taken as the test tag whatever it is, so FPSCHART is used up and "60" stands
  // where a block should begin.
  QTest::newRow("a block tag first") << QByteArray(fps) << 0 << true << QVector<double>();
  QTest::newRow("unknown test tag") << "HELLO\n" + fps << 1 << false << fpsRows;
  QTest::newRow("unknown word after a block") << "SINGLETEST\n" + fps + "CPUCHART\n1\n"
                                              << 1 << true << fpsRows;
  QTest::newRow("negative series count")
      << QByteArray("SINGLETEST\nFPSCHART\n60 90\n-1\n") << 0 << true << QVector<double>();
  QTest::newRow("65 series") << QByteArray("SINGLETEST\nFPSCHART\n60 90\n65\n") << 0 << true
                             << QVector<double>();
  // 64 series is the highest count accepted, one below the refused row above. Each "0" is the row
  // count of an empty series.
  QTest::newRow("64 series") << "SINGLETEST\nFPSCHART\n60 90\n64\n" + QByteArray("0\n").repeated(64) << 1
                             << false << QVector<double>();
  QTest::newRow("negative point count")
      << QByteArray("SINGLETEST\nFPSCHART\n60 90\n1\n-2\n16 0\n") << 0 << true << QVector<double>();
  // The last row lacks its second number, so the whole PINGCHART block is dropped and just the
  // FPSCHART block remains.
  QTest::newRow("ends inside the second block")
      << "SINGLETEST\n" + fps + "PINGCHART\n60 20\n1\n2\n16 0\n33" << 1 << true << fpsRows;
  QTest::newRow("ends inside a count") << "SINGLETEST\n" + fps + "PINGCHART\n60" << 1 << true << fpsRows;
  QTest::newRow("ends before the second series")
      << QByteArray("SINGLETEST\nFPSCHART\n60 90\n2\n1\n16 0\n") << 0 << true << QVector<double>();
  // "abc", "x", "nan" and "inf" each become 0 and keep their place in the row, so the numbers
  // after them stay aligned.
  QTest::newRow("malformed numbers read as 0")
      << QByteArray("SINGLETEST\nFPSCHART\n60 abc\n1\n3\n16 x\nnan 59.94\n1.23457e+06 inf\n") << 1 << false
      << QVector<double>{16, 0, 0, 59.94, 1234570, 0};
  // "three" becomes a count of 0, so the next word, PINGCHART, is rightly read as the start of a
  // block.
  QTest::newRow("malformed count reads as 0")
      << QByteArray("SINGLETEST\nFPSCHART\n60 90\nthree\nPINGCHART\n60 10\n0\n") << 2 << false
      << QVector<double>();
  // A later block of a chart replaces the earlier: the PINGCHART, then the last FPSCHART.
  QTest::newRow("blocks in any order and number")
      << "MULTITEST\n" + fps + "PINGCHART\n60 10\n1\n1\n16 17\nFPSCHART\n60 90\n1\n1\n50 30\n"
      << 2 << false << QVector<double>{16, 17};
  // The length is given because a QByteArray made from a plain C string would end at the first
  // zero byte.
  QTest::newRow("binary") << QByteArray("\x00\xff\x01SINGLETEST\x00", 14) << 0 << false << QVector<double>();
  QTest::newRow("binary after the tag")
      << QByteArray("SINGLETEST\n\x00\x7f\x80", 14) << 0 << true << QVector<double>();
}

void DataFileTest::malformedFiles() {
  QFETCH(QByteArray, text);
  QFETCH(int, blocks);
  QFETCH(bool, fault);
  QFETCH(QVector<double>, firstSeries);
  const DataFileContent read = DataFile::read(text);
  QCOMPARE(read.blocks.size(), blocks);
  QCOMPARE(!read.fault.isEmpty(), fault);
  // Rows with an expected series also expect at least one block, and the size check above ends the
  // test on a mismatch, so blocks[0] exists here.
  if (!firstSeries.isEmpty())
    QCOMPARE(read.blocks[0].series.value(0), firstSeries);
}

void DataFileTest::hugeCountsAllocateNothing() {
  // A count far beyond the file's end stops at the end; one beyond the bound is refused at once.
  DataFileContent read = DataFile::read("SINGLETEST\nFPSCHART\n60 90\n1\n9999999\n16 0\n");
  QCOMPARE(read.blocks.size(), 0);
  // The wording tells the two cases apart: this count is accepted and the data runs out, while the
  // next one is refused for its size.
  QVERIFY(read.fault.contains(QStringLiteral("ends inside")));
  // This is the largest int; at two numbers a row the total would no longer fit one.
  read = DataFile::read("SINGLETEST\nFPSCHART\n60 90\n1\n2147483647\n16 0\n");
  QCOMPARE(read.blocks.size(), 0);
  QVERIFY(read.fault.contains(QStringLiteral("2147483647 points")));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(DataFileTest)
#include "datafile_test.moc"
