#include "datafile.h"

#include <climits>
#include <cmath>

namespace {

// Whitespace-separated words of the file, one after another.
class Words {
public:
  explicit Words(const QByteArray& bytes)
      : data(bytes.constData())
      , end(bytes.constData() + bytes.size()) {}

  // word points into the bytes read (no copy for each number); keep one
  // with owned().
  bool next(QByteArray& word) {
    while (data < end && isSpace(*data))
      ++data;
    if (data == end)
      return false;
    const char* start = data;
    while (data < end && !isSpace(*data))
      ++data;
    word = QByteArray::fromRawData(start, int(data - start));
    return true;
  }

private:
  static bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v';
  }

  const char* data;
  const char* end;
};

QByteArray owned(const QByteArray& word) {
  return QByteArray(word.constData(), word.size());
}

double toNumber(const QByteArray& word) {
  bool ok = false;
  const double value = word.toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0;
}

// An integer field: a whole number, or a number in integer range truncated
// toward zero (a time of more than 6 digits is written as 1.23457e+06);
// anything else reads as 0.
int toInteger(const QByteArray& word) {
  bool ok = false;
  const int value = word.toInt(&ok);
  if (ok)
    return value;
  const double number = toNumber(word);
  return number > -2147483648.0 && number < 2147483648.0 ? int(number) : 0;
}

} // namespace

namespace DataFile {

int axisEnd(double value) {
  if (!(value > -2147483648.0))
    return value == value ? INT_MIN : 0;
  if (!(value < 2147483648.0))
    return INT_MAX;
  return int(value);
}

bool isBlockTag(const QByteArray& word) {
  return word == "FPSCHART" || word == "PINGCHART" || word == "DATARATECHART" || word == "LATENCYCHART";
}

QByteArray write(const QByteArray& testTag, const QVector<DataBlock>& blocks) {
  QByteArray out;
  if (testTag.isEmpty())
    return out;
  out += testTag + '\n';
  for (const DataBlock& block : blocks) {
    out += block.tag + '\n';
    out += QByteArray::number(block.maxX) + ' ' + QByteArray::number(block.maxY) + '\n';
    out += QByteArray::number(block.series.size()) + '\n';
    const int columns = block.columns();
    for (const QVector<double>& rows : block.series) {
      const int n = rows.size() / columns;
      out += QByteArray::number(n) + '\n';
      for (int i = 0; i < n; ++i) {
        for (int c = 0; c < columns; ++c) {
          if (c > 0)
            out += ' ';
          out += QByteArray::number(rows[i * columns + c], 'g', 6);
        }
        out += '\n';
      }
    }
  }
  return out;
}

DataFileContent read(const QByteArray& bytes) {
  DataFileContent content;
  Words words(bytes);
  QByteArray word;
  if (!words.next(word))
    return content;
  content.testTag = owned(word);
  const auto fault = [&](const QString& why) {
    content.fault = why;
    return content;
  };
  while (words.next(word)) {
    if (!isBlockTag(word))
      return fault(QStringLiteral("\"%1\" stands where a chart block should begin")
                       .arg(QString::fromLatin1(word.left(40))));
    DataBlock block;
    block.tag = owned(word);
    const QString where = QString::fromLatin1(word);
    QByteArray maxX, maxY, count;
    if (!words.next(maxX) || !words.next(maxY) || !words.next(count))
      return fault(QStringLiteral("the file ends inside the %1 block").arg(where));
    block.maxX = toInteger(maxX);
    block.maxY = toInteger(maxY);
    const int seriesCount = toInteger(count);
    if (seriesCount < 0 || seriesCount > maxSeries)
      return fault(QStringLiteral("the %1 block names %2 series (at most %3)")
                       .arg(where)
                       .arg(seriesCount)
                       .arg(maxSeries));
    const int columns = block.columns();
    for (int s = 0; s < seriesCount; ++s) {
      QByteArray countWord;
      if (!words.next(countWord))
        return fault(QStringLiteral("the file ends inside the %1 block").arg(where));
      const int points = toInteger(countWord);
      if (points < 0 || points > maxPoints)
        return fault(
            QStringLiteral("series %1 of the %2 block names %3 points").arg(s + 1).arg(where).arg(points));
      QVector<double> rows;
      // Grown as the rows are read, never by the count alone.
      for (int i = 0; i < points; ++i)
        for (int c = 0; c < columns; ++c) {
          QByteArray number;
          if (!words.next(number))
            return fault(QStringLiteral("the file ends inside the %1 block").arg(where));
          rows.append(c == 0 ? double(toInteger(number)) : toNumber(number));
        }
      block.series.append(rows);
    }
    // A later block of a chart replaces an earlier one when shown, so only
    // the last of each is kept: a file of a million tiny blocks costs the
    // reading, not a million charts.
    for (int k = 0; k < content.blocks.size(); ++k)
      if (content.blocks[k].tag == block.tag)
        content.blocks.removeAt(k--);
    content.blocks.append(block);
  }
  return content;
}

} // namespace DataFile
