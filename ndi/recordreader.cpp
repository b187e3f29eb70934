#include "recordreader.h"

#include "recordfile.h"
#include "regularfile.h"

#include <QBuffer>
#include <QStringList>
#include <cmath>

namespace {

constexpr int FieldCount = 8;

struct Cursor {
  const QByteArray& text;
  int pos = 0;
  int line = 1;
  bool atEnd() const { return pos >= text.size(); }
  char peek() const { return text.at(pos); }
};

QString lineError(int line, const QString& what) {
  return QString("line %1: %2").arg(line).arg(what);
}

// One row's fields; false with error set on a malformed row. The cursor ends
// after the row's line feed.
bool readFields(Cursor& c, QStringList& fields, QString& error) {
  const int rowLine = c.line;
  fields.clear();
  for (;;) {
    QByteArray field;
    bool quoted = false;
    if (!c.atEnd() && c.peek() == '"') {
      quoted = true;
      ++c.pos;
      for (;;) {
        if (c.atEnd()) {
          error = lineError(rowLine, "the file ends inside a quoted field (truncated)");
          return false;
        }
        const char ch = c.text.at(c.pos++);
        if (ch == '"') {
          if (!c.atEnd() && c.peek() == '"') {
            field += '"';
            ++c.pos;
            continue;
          }
          break;
        }
        if (ch == '\n')
          ++c.line;
        field += ch;
      }
    } else {
      while (!c.atEnd() && c.peek() != ',' && c.peek() != '\n') {
        if (c.peek() == '"') {
          error = lineError(c.line, "a double quote inside an unquoted field");
          return false;
        }
        field += c.text.at(c.pos++);
      }
      if (field.endsWith('\r')) // a record saved again with CR LF line ends
        field.chop(1);
    }
    QString value = QString::fromUtf8(field);
    // The writer puts a ' before a leading = + - @, tab or carriage return so
    // that spreadsheets do not run the name as a formula; it is not part of
    // the name.
    if (quoted && value.size() >= 2 && value.at(0) == '\'' && QString("=+-@\t\r").contains(value.at(1)))
      value.remove(0, 1);
    fields.append(value);
    if (c.atEnd()) {
      error = lineError(c.line, "the file ends inside a row (truncated)");
      return false;
    }
    const char sep = c.text.at(c.pos++);
    if (sep == '\n') {
      ++c.line;
      return true;
    }
    if (sep == '\r' && !c.atEnd() && c.peek() == '\n') {
      ++c.pos;
      ++c.line;
      return true;
    }
    if (sep != ',') {
      error = lineError(c.line, "text after a closing double quote");
      return false;
    }
  }
}

bool toInt(const QString& text, int minimum, int& out) {
  bool ok = false;
  out = text.toInt(&ok);
  return ok && out >= minimum;
}

bool toFiniteDouble(const QString& text, double& out) {
  bool ok = false;
  out = text.toDouble(&ok);
  return ok && std::isfinite(out) && out >= 0;
}

// Converts the eight fields; returns the position of the first bad one, or
// -1 when all are valid.
int toSample(const QStringList& f, RecordSample& s) {
  s.sourceName = f.at(0);
  if (!toInt(f.at(1), 0, s.width))
    return 1;
  if (!toInt(f.at(2), 0, s.height))
    return 2;
  if (!toFiniteDouble(f.at(3), s.defaultFPS))
    return 3;
  if (!toInt(f.at(4), 0, s.time))
    return 4;
  if (!toInt(f.at(5), 1, s.receiverIndex))
    return 5;
  if (!toFiniteDouble(f.at(6), s.fps))
    return 6;
  if (!toInt(f.at(7), 0, s.frameLength))
    return 7;
  return -1;
}

// A row never needs more than this; a longer one is no record's.
constexpr int MaxRowBytes = 1 << 20;

bool onlyLineEnds(const QByteArray& text) {
  for (char c : text)
    if (c != '\n' && c != '\r')
      return false;
  return true;
}

} // namespace

RecordReader::RecordReader(QIODevice* device, qint64 maxBytes)
    : device(device)
    , bytesLeft(maxBytes) {}

QByteArray RecordReader::readLine() {
  QByteArray line = device->readLine(MaxRowBytes);
  bytesLeft -= line.size();
  return line;
}

bool RecordReader::fail(int at, const QString& what) {
  failure = lineError(at, what);
  return false;
}

bool RecordReader::readHeader() {
  headerRead = true;
  const QByteArray first = readLine();
  if (first.isEmpty())
    return fail(1, "the file is empty");
  QByteArray header = first;
  if (header.endsWith('\n'))
    header.chop(1);
  if (header.endsWith('\r'))
    header.chop(1);
  if (header != recordHeader().toUtf8())
    return fail(1, "not a Tavo test record (the header differs)");
  if (!first.endsWith('\n'))
    return fail(1, "the file ends inside the header (truncated)");
  line = 2;
  return true;
}

bool RecordReader::next(RecordSample& sample) {
  if (!failure.isEmpty() || (!headerRead && !readHeader()))
    return false;
  for (;;) {
    QByteArray row = readLine();
    if (bytesLeft < 0) {
      failure =
          QString("the file holds more than %1 MiB (a record of no test)").arg(MaxRecordFileBytes >> 20);
      return false;
    }
    if (row.isEmpty())
      return false; // the end; empty lines before it are the record's last line end
    // A line break inside a quoted field: the row goes on. Quotes inside
    // fields are doubled, so an odd count means an open field.
    while (row.count('"') % 2 == 1 && row.endsWith('\n') && row.size() < MaxRowBytes) {
      const QByteArray more = readLine();
      if (more.isEmpty())
        break;
      row += more;
    }
    const int rowLine = line;
    line += row.count('\n');
    if (row.size() >= MaxRowBytes && !row.endsWith('\n'))
      return fail(rowLine, QString("a row longer than %1 bytes").arg(MaxRowBytes));
    if (onlyLineEnds(row)) {
      if (blankLines++ == 0)
        firstBlank = rowLine;
      continue;
    }
    // A record without samples ends with one empty line; one inside is no row.
    if (blankLines > 0)
      return fail(firstBlank, QString("1 fields where a row has %1").arg(FieldCount));
    Cursor c{row, 0, rowLine};
    QStringList fields;
    if (!readFields(c, fields, failure))
      return false;
    if (fields.size() != FieldCount)
      return fail(rowLine, QString("%1 fields where a row has %2").arg(fields.size()).arg(FieldCount));
    const int bad = toSample(fields, sample);
    if (bad >= 0) {
      const QString column = recordHeader().split(", ").value(bad);
      return fail(rowLine, QString("\"%1\" is not a valid %2").arg(fields.at(bad), column));
    }
    return true;
  }
}

RecordReadResult readRecord(const QByteArray& text) {
  QByteArray copy = text;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  RecordReader reader(&buffer);
  RecordReadResult result;
  RecordSample sample;
  while (reader.next(sample))
    result.samples.append(sample);
  result.error = reader.error();
  if (!result.ok())
    result.samples.clear();
  return result;
}

RecordReadResult readRecordFile(const QString& path) {
  const FileReadResult file = readRegularFile(path, MaxRecordFileBytes);
  if (!file.ok()) {
    RecordReadResult result;
    result.error = QString("cannot read %1: %2").arg(path, file.error);
    return result;
  }
  return readRecord(file.bytes);
}
