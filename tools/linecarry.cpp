/*
 * Cuts a byte stream into lines: feed() keeps an unfinished end in the tail for its next call, and
 * finish() hands it out and resets the state.
 */
#include "linecarry.h"

namespace {

QString lineText(QByteArray bytes) {
  if (bytes.endsWith('\r'))
    bytes.chop(1);
  return QString::fromLocal8Bit(bytes);
}

} // namespace

QStringList LineCarry::feed(const QByteArray& bytes) {
  QStringList lines;
  int start = 0;
  for (int end = bytes.indexOf('\n'); end >= 0; end = bytes.indexOf('\n', start)) {
    tail.append(bytes.constData() + start, end - start);
    if (!overlong && tail.size() <= kMaxLineBytes)
      lines << lineText(tail);
    tail.clear();
    overlong = false;
    start = end + 1;
  }
  tail.append(bytes.constData() + start, bytes.size() - start);
  // The flag outlasts the cleared tail, so the line's remainder is not taken for a short line.
  if (tail.size() > kMaxLineBytes) { // dropped up to its end
    tail.clear();
    overlong = true;
  }
  return lines;
}

QString LineCarry::finish() {
  const QString last = tail.isEmpty() || overlong ? QString() : lineText(tail);
  tail.clear();
  overlong = false;
  return last;
}
