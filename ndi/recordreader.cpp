#include "recordreader.h"

#include "recordfile.h"
#include "regularfile.h"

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

bool onlyLineEndsFrom(const QByteArray& text, int pos) {
  for (int i = pos; i < text.size(); ++i)
    if (text.at(i) != '\n' && text.at(i) != '\r')
      return false;
  return true;
}

} // namespace

RecordReadResult readRecord(const QByteArray& text) {
  RecordReadResult result;
  if (text.isEmpty()) {
    result.error = lineError(1, "the file is empty");
    return result;
  }
  const QByteArray header = recordHeader().toUtf8();
  const int headerEnd = text.indexOf('\n');
  QByteArray first = text.left(headerEnd < 0 ? text.size() : headerEnd);
  if (first.endsWith('\r'))
    first.chop(1);
  if (first != header) {
    result.error = lineError(1, "not a Tavo test record (the header differs)");
    return result;
  }
  if (headerEnd < 0) {
    result.error = lineError(1, "the file ends inside the header (truncated)");
    return result;
  }
  Cursor c{text, headerEnd + 1, 2};
  QStringList fields;
  while (!c.atEnd()) {
    // A record without samples ends with one empty line.
    if (onlyLineEndsFrom(text, c.pos))
      break;
    const int rowLine = c.line;
    if (!readFields(c, fields, result.error))
      break;
    if (fields.size() != FieldCount) {
      result.error =
          lineError(rowLine, QString("%1 fields where a row has %2").arg(fields.size()).arg(FieldCount));
      break;
    }
    RecordSample sample;
    const int bad = toSample(fields, sample);
    if (bad >= 0) {
      const QString column = recordHeader().split(", ").value(bad);
      result.error = lineError(rowLine, QString("\"%1\" is not a valid %2").arg(fields.at(bad), column));
      break;
    }
    result.samples.append(sample);
  }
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
