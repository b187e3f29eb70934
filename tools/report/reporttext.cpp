/*
 * Formats judged receivers as a plain text table with closing sentences, and escapes characters a
 * terminal would obey. reportTable works on a copy whose source names are already escaped, builds
 * all rows, measures the columns and only then prints. printableText and printableJson share one
 * test for such characters but differ in the escapes they write.
 */
#include "reporttext.h"

#include <QStringList>
#include <algorithm>

namespace {

QString countText(qint64 value) {
  return value == Unknown ? QString("unknown") : QString::number(value);
}

QString fpsText(double fps) {
  return fps < 0 ? QString("-") : QString::number(fps, 'f', 2);
}

// Characters that change what a terminal shows instead of showing
// themselves.
bool actsOnTerminal(char32_t c) {
  // Control characters, direction marks and line separators all lie below 0x10000 and outside the
  // surrogates, so testing one UTF-16 unit at a time is enough.
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

} // namespace

QString printableText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    // Up to 0xff two padded hex digits are enough, so a line feed gives \x0a; above that there are
    // four.
    if (!actsOnTerminal(c.unicode()))
      out += c;
    else if (c.unicode() <= 0xff)
      out += QString("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
    else
      out += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
  }
  return out;
}

QByteArray printableJson(const QByteArray& json) {
  // The JSON writer escapes what is below 0x20; the rest stand in UTF-8.
  const QString text = QString::fromUtf8(json);
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c.unicode() >= 0x20 && actsOnTerminal(c.unicode()))
      out += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
    else
      out += c;
  }
  return out.toUtf8();
}

QString reportTable(const TestFacts& test, const QVector<ReceiverSummary>& original) {
  // Names are escaped before anything is measured, so the widths fit what is printed, and the
  // verdict and source lines get the escaped names too.
  QVector<ReceiverSummary> receivers = original;
  for (ReceiverSummary& r : receivers)
    r.facts.sourceName = printableText(r.facts.sourceName);
  const QStringList titles{"Receiver", "Source",  "Frames", "Lost",       "Dropped",
                           "Mean fps", "Nominal", "Lowest", "At rate",    "p50 ms",
                           "p99 ms",   "Max ms",  "Gaps",   "Silence ms", "Verdict"};
  // Each row needs its fifteen cells in the order of titles, since the widths are taken by index.
  QVector<QStringList> rows;
  for (const ReceiverSummary& r : receivers) {
    const QString nominal = r.nominalExact ? QString("%1/%2").arg(r.facts.rateN).arg(r.facts.rateD)
                                           : QString::number(r.nominalFps) + " (integer)";
    rows.append({QString::number(r.facts.receiverIndex), r.facts.sourceName, QString::number(r.frames),
                 countText(r.facts.lostBefore), countText(r.facts.droppedInside), fpsText(r.meanFps), nominal,
                 fpsText(r.lowestFps),
                 r.shareAtRate < 0 ? QString("-") : QString::number(r.shareAtRate * 100, 'f', 1) + " %",
                 QString::number(r.frameLengthP50), QString::number(r.frameLengthP99),
                 QString::number(r.frameLengthMax), QString::number(r.gaps),
                 QString::number(r.longestSilenceMs), r.fullRate ? "full-rate" : "short"});
  }
  // A column is as wide as its longest cell or its title: Source with a name of 12 characters
  // becomes 12 wide, not 6.
  QVector<int> widths;
  for (int c = 0; c < titles.size(); ++c) {
    int width = titles.at(c).size();
    for (const QStringList& row : rows)
      width = std::max(width, static_cast<int>(row.at(c).size()));
    widths.append(width);
  }
  // Cells are padded to their column and set two spaces apart; trimmed takes off the padding after
  // the last one.
  auto line = [&](const QStringList& cells) {
    QStringList padded;
    for (int c = 0; c < cells.size(); ++c)
      padded << cells.at(c).leftJustified(widths.at(c));
    return padded.join("  ").trimmed() + '\n';
  };
  QString text = line(titles);
  for (const QStringList& row : rows)
    text += line(row);
  text += '\n' + verdictLine(receivers) + '\n';
  text += "Judged on frames: " + toleranceLine(test.tolerance) + ".\n";
  for (const QString& line : sourceLines(receivers))
    text += "Apart from the receivers, " + line + ".\n";
  const QString ended = testEndLine(test);
  if (!ended.isEmpty())
    text += "The test " + ended + ".\n";
  // One receiver with frames but no exact rate is enough for the note, and break keeps it from
  // being repeated.
  for (const ReceiverSummary& r : receivers)
    if (!r.nominalExact && r.frames > 0) {
      text += "The record alone holds the integer rate only: lost and dropped frames, the exact rate and the "
              "silence after the last frame are unknown without its .json summary.\n";
      break;
    }
  return text;
}
