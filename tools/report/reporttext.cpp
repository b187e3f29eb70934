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

} // namespace

QString reportTable(const QVector<ReceiverSummary>& receivers) {
  const QStringList titles{"Receiver", "Source",  "Frames", "Lost",       "Dropped",
                           "Mean fps", "Nominal", "Lowest", "At rate",    "p50 ms",
                           "p99 ms",   "Max ms",  "Gaps",   "Silence ms", "Verdict"};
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
  QVector<int> widths;
  for (int c = 0; c < titles.size(); ++c) {
    int width = titles.at(c).size();
    for (const QStringList& row : rows)
      width = std::max(width, static_cast<int>(row.at(c).size()));
    widths.append(width);
  }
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
  for (const ReceiverSummary& r : receivers)
    if (!r.nominalExact && r.frames > 0) {
      text += "The record alone holds the integer rate only: lost and dropped frames, the exact rate and the "
              "silence after the last frame are unknown without its .json summary.\n";
      break;
    }
  return text;
}
