#pragma once

#include <QByteArray>
#include <QStringList>

// Splits a child's output into lines as it arrives in pieces: a line cut
// between two reads ("Avg=12" | ".5") waits for its end instead of being
// read as two.
class LineCarry {
public:
  // The lines that `bytes` completes, without their line ends.
  QStringList feed(const QByteArray& bytes);
  // What is left when the output has ended: the last line, if it had no
  // line end.
  QString finish();

  // A longer line is dropped whole: no line of the tools is that long.
  static constexpr int kMaxLineBytes = 64 * 1024;

private:
  QByteArray tail;
  bool overlong = false; // dropping the rest of an overlong line
};
