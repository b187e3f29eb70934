#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The data file (*.tvx): the charts of a test as text, one item group per
// line. The first word names the test ("SINGLETEST", "MULTITEST",
// "ANALYSISTEST"), then come chart blocks:
//   TAG                     FPSCHART, PINGCHART, DATARATECHART or LATENCYCHART
//   maxX maxY               the axis ends, truncated to integers
//   count                   series in the chart
//   then per series: its point count n and n point lines, each the time in
//   milliseconds and the value (LATENCYCHART: time, average, maximum, minimum).
// Numbers are written with 6 significant digits. The reader is plain
// arithmetic over bytes so that tests and the fuzzer call it directly.

struct DataBlock {
  QByteArray tag;
  int maxX = 0;
  int maxY = 0;
  // One list per series: rows of columns() numbers, one row after another.
  QVector<QVector<double>> series;

  int columns() const { return tag == "LATENCYCHART" ? 4 : 2; }
};

struct DataFileContent {
  QByteArray testTag;        // the first word; empty for an empty file
  QVector<DataBlock> blocks; // the last block read whole of each chart, in the order of those
  QString fault;             // why the reading stopped early; empty when it reached the end
};

namespace DataFile {

// What a chart takes; a block with more series is refused.
constexpr int maxSeries = 64;
// No test yields more points per series (5 minutes at 1000 fps are 300 000).
constexpr int maxPoints = 10000000;
// Larger files are not read (a 5-minute test of 64 sources at 60 fps is
// about 30 MB).
constexpr qint64 maxFileSize = 64 * 1024 * 1024;

// An axis end as the file holds it: truncated toward zero, within int range.
int axisEnd(double value);

bool isBlockTag(const QByteArray& word);
QByteArray write(const QByteArray& testTag, const QVector<DataBlock>& blocks);
// Reads what is sound: a malformed number reads as 0; a count out of bounds,
// a word where a block tag belongs or the end of the file inside a block
// ends the reading, keeping the blocks read whole before it. A chart's block
// replaces its earlier ones, as showing them in turn would. What it returns
// owns its bytes.
DataFileContent read(const QByteArray& bytes);

} // namespace DataFile
