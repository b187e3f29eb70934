/*
 * Draws a receiver's charts as SVG text in a fixed 800 by 170 coordinate space.
 * ReceiverChart::add() turns each row's time into a pixel column and feeds the two Lines and the
 * list of gaps; fpsSvg() and lengthSvg() later put the grid, the shades and the line together. The
 * time span is fixed at construction, so columns worked out on arrival still fit at the end. The
 * vertical scale is applied only when drawing, so Lines hold plain values.
 */
#include "reportchart.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int ChartWidth = 800;
constexpr int ChartHeight = 170;
constexpr int Left = 44; // room for the value labels
constexpr int Bottom = 20;
constexpr int Top = 8;

QString num(double value, int decimals = 2) {
  return QString::number(value, 'f', decimals);
}

// Maps seconds and values into the plot, which is 752 wide (800 - 44 - 4) and 142 high (170 - 8 -
// 20). With maxX = 100, 50 s lies at x = 420. Both maxima are divisors and must not be 0.
struct Axis {
  double maxX = 1; // seconds
  double maxY = 1;
  double x(double seconds) const { return Left + seconds / maxX * (ChartWidth - Left - 4); }
  // SVG's y grows downwards, so 0 lies at 150 and maxY at 8. A higher value is held at the top
  // edge instead of leaving the plot.
  double y(double value) const {
    const double plot = ChartHeight - Top - Bottom;
    return Top + plot - std::min(value, maxY) / maxY * plot;
  }
};

QString frame(const Axis& axis, const QString& unit) {
  QString svg;
  // Five grid lines at quarters of maxY; a maxY of 10 is labelled 0.0, 2.5, 5.0, 7.5 and 10.
  for (int i = 0; i <= 4; ++i) {
    const double value = axis.maxY * i / 4;
    const double y = axis.y(value);
    svg += QString("<line class=\"grid\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\"/>")
               .arg(Left)
               .arg(num(y, 1))
               .arg(ChartWidth - 4);
    svg += QString("<text class=\"label\" x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>")
               .arg(Left - 4)
               .arg(num(y + 4, 1))
               .arg(num(value, value < 10 ? 1 : 0));
  }
  for (int i = 0; i <= 5; ++i) {
    const double seconds = axis.maxX * i / 5;
    svg += QString("<text class=\"label\" x=\"%1\" y=\"%2\" text-anchor=\"%3\">%4 s</text>")
               .arg(num(axis.x(seconds), 1))
               .arg(ChartHeight - 4)
               .arg(i == 5   ? "end"
                    : i == 0 ? "start"
                             : "middle")
               .arg(num(seconds, seconds < 10 ? 1 : 0));
  }
  svg += QString("<text class=\"unit\" x=\"%1\" y=\"%2\">%3</text>").arg(Left + 4).arg(Top + 12).arg(unit);
  return svg;
}

QString svgStart(const char* label) {
  return QString("<svg viewBox=\"0 0 %1 %2\" role=\"img\" aria-label=\"%3\">")
      .arg(ChartWidth)
      .arg(ChartHeight)
      .arg(label);
}

// Leaves a quarter of headroom above the nominal rate: 60 fps gives 75. The floor of 1 keeps the
// axis usable when there is no nominal rate.
double fpsMaxY(const ReceiverSummary& r) {
  return std::max(1.0, r.nominalFps * 1.25);
}

// The largest of the three wins: a period of 20 ms and a P99 of 22 ms give max(60, 33, 10) = 60.
// Rare longer frames are cut off at the top rather than flattening the rest.
double lengthMaxY(const ReceiverSummary& r, double period) {
  return std::max({3 * period, r.frameLengthP99 * 1.5, 10.0});
}

} // namespace

// Values of one column fold into its range: 59, 61 and 57 leave low 57 and high 61. A new piece
// gets an entry of its own even in the same column, or the break would be lost.
void ReceiverChart::Line::add(int column, double value, bool newPiece) {
  if (open && !newPiece && column == current.x) {
    current.low = std::min(current.low, value);
    current.high = std::max(current.high, value);
    return;
  }
  flush();
  // The very first entry also counts as a new piece, since an SVG path has to begin with a move.
  current = {column, value, value, newPiece || !open};
  open = true;
}

// Leaves `open` set, so the caller must overwrite `current` afterwards or the same column would be
// stored twice.
void ReceiverChart::Line::flush() {
  if (open)
    columns.push_back(current);
}

QString ReceiverChart::Line::path(double maxY) const {
  Axis axis;
  axis.maxY = maxY;
  // The column still being filled joins a copy, so drawing changes nothing in the Line.
  std::vector<Column> all = columns;
  if (open)
    all.push_back(current);
  QString d;
  for (const Column& c : all) {
    // A column with low 57 and high 61 under a maxY of 75 becomes a vertical stroke, "L100,42.1
    // L100,34.5" for column 100.
    d += QString("%1%2,%3").arg(c.newPiece ? " M" : " L").arg(c.x).arg(num(axis.y(c.low), 1));
    if (c.high != c.low)
      d += QString(" L%1,%2").arg(c.x).arg(num(axis.y(c.high), 1));
  }
  return QString("<path class=\"series\" d=\"%1\"/>").arg(d.trimmed());
}

ReceiverChart::ReceiverChart(const ReceiverSummary& receiver, double spanSeconds)
    : summary(receiver)
    , span(spanSeconds)
    , period(receiver.nominalFps > 0 ? 1000.0 / receiver.nominalFps : 0) {}

void ReceiverChart::add(const RecordSample& s) {
  Axis axis;
  axis.maxX = span;
  const int column = static_cast<int>(axis.x(s.time / 1000.0));
  // The line breaks where the stream stood still.
  const bool still = rows > 0 && period > 0 && s.frameLength > SummaryLimits::SilencePeriods * period;
  fps.add(column, s.fps, still);
  // The first frame has no frame length.
  if (rows > 0)
    lengths.add(column, s.frameLength, still || rows == 1);
  // The gap lies before the row that ended it: a frame at 5000 ms with a length of 300 ms shades
  // 4.7 s to 5.0 s.
  if (rows > 0 && period > 0 && s.frameLength > SummaryLimits::GapPeriods * period)
    shade((s.time - s.frameLength) / 1000.0, s.time / 1000.0, still,
          QString("%1 ms without a frame, until %2 s").arg(s.frameLength).arg(num(s.time / 1000.0, 3)));
  lastTime = s.time;
  ++rows;
}

// Rows come in time order, so only the last gap can be joined. The joined shade keeps its first
// title until a standstill joins a merely late one.
void ReceiverChart::shade(double fromSeconds, double toSeconds, bool still, const QString& title) {
  // A gap that begins within a pixel of the last one's end joins it.
  Axis axis;
  axis.maxX = span;
  if (!gaps.isEmpty() && axis.x(fromSeconds) <= axis.x(gaps.last().to) + 1) {
    Shade& last = gaps.last();
    if (still && !last.still)
      last.title = title;
    last.to = std::max(last.to, toSeconds);
    last.still = last.still || still;
    return;
  }
  gaps.append({fromSeconds, toSeconds, still, title});
}

QString ReceiverChart::shades(double maxY) const {
  Axis axis;
  axis.maxX = span;
  axis.maxY = maxY;
  // The closing silence has no row to end it, so it comes from the summary. It is added to a copy
  // because both charts call this.
  QVector<Shade> all = gaps;
  if (rows > 0 && summary.closingSilenceMs > SummaryLimits::SilencePeriods * period)
    all.append({lastTime / 1000.0, (lastTime + summary.closingSilenceMs) / 1000.0, true,
                QString("no frame for the last %1 ms of the test").arg(summary.closingSilenceMs)});
  QString svg;
  for (const Shade& s : all) {
    // At least 2 wide, so that a short gap stays visible: 100 ms of a 300 s span would be only
    // 0.25.
    const double x = axis.x(s.from);
    svg += QString("<rect class=\"%1\" x=\"%2\" y=\"%3\" width=\"%4\" height=\"%5\"><title>%6</title></rect>")
               .arg(s.still ? "gap" : "late")
               .arg(num(x, 1))
               .arg(Top)
               .arg(num(std::max(2.0, axis.x(s.to) - x), 1))
               .arg(ChartHeight - Top - Bottom)
               .arg(s.title.toHtmlEscaped());
  }
  return svg;
}

QString ReceiverChart::fpsSvg() const {
  Axis axis;
  axis.maxX = span;
  axis.maxY = fpsMaxY(summary);
  QString svg = svgStart("frame rate over time") + frame(axis, "received fps");
  const double nominal = summary.nominalFps;
  const double band = nominal * SummaryLimits::SampleShare;
  // The band reaches from the nominal rate down to SampleShare of it; its top edge is the nominal
  // line, as y grows downwards.
  svg += QString("<rect class=\"band\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>")
             .arg(Left)
             .arg(num(axis.y(nominal), 1))
             .arg(ChartWidth - 4 - Left)
             .arg(num(axis.y(band) - axis.y(nominal), 1));
  svg += QString("<line class=\"nominal\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\"/>")
             .arg(Left)
             .arg(num(axis.y(nominal), 1))
             .arg(ChartWidth - 4);
  // Later elements paint over earlier ones, so the line comes last and stays visible over the
  // shades.
  svg += shades(axis.maxY) + fps.path(axis.maxY);
  return svg + "</svg>";
}

QString ReceiverChart::lengthSvg() const {
  Axis axis;
  axis.maxX = span;
  axis.maxY = lengthMaxY(summary, period);
  QString svg = svgStart("frame length over time") + frame(axis, "frame length (ms)");
  if (period > 0)
    svg += QString("<line class=\"nominal\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\"/>")
               .arg(Left)
               .arg(num(axis.y(period), 1))
               .arg(ChartWidth - 4);
  svg += shades(axis.maxY) + lengths.path(axis.maxY);
  return svg + "</svg>";
}
