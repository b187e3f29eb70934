#include "reporthtml.h"

#include <QHash>
#include <QPointF>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

constexpr int ChartWidth = 800;
constexpr int ChartHeight = 170;
constexpr int Left = 44; // room for the value labels
constexpr int Bottom = 20;
constexpr int Top = 8;

QString esc(const QString& text) {
  return text.toHtmlEscaped();
}

QString num(double value, int decimals = 2) {
  return QString::number(value, 'f', decimals);
}

QString known(qint64 value) {
  return value == Unknown ? QString("unknown") : QString::number(value);
}

struct Axis {
  double maxX = 1; // seconds
  double maxY = 1;
  double x(double seconds) const { return Left + seconds / maxX * (ChartWidth - Left - 4); }
  double y(double value) const {
    const double plot = ChartHeight - Top - Bottom;
    return Top + plot - std::min(value, maxY) / maxY * plot;
  }
};

// The samples as a line, broken where frames are missing (breaks holds the
// indexes that begin a new piece). Per pixel column only the lowest and the
// highest value are kept, so that a five-minute test stays a few kilobytes
// and no spike is lost.
QString seriesPath(const QVector<QPointF>& points, const QVector<bool>& breaks, const Axis& axis) {
  QString d;
  int column = -1;
  double low = 0;
  double high = 0;
  bool newPiece = true;
  auto flush = [&] {
    if (column < 0)
      return;
    d += QString("%1%2,%3").arg(newPiece ? " M" : " L").arg(column).arg(num(axis.y(low), 1));
    if (high != low)
      d += QString(" L%1,%2").arg(column).arg(num(axis.y(high), 1));
    newPiece = false;
  };
  for (int i = 0; i < points.size(); ++i) {
    const int x = static_cast<int>(axis.x(points.at(i).x()));
    const double v = points.at(i).y();
    if (breaks.at(i) || x != column) {
      flush();
      if (breaks.at(i))
        newPiece = true;
      column = x;
      low = high = v;
    } else {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  flush();
  return QString("<path class=\"series\" d=\"%1\"/>").arg(d.trimmed());
}

// A shaded stretch of time without frames: from the frame before the gap to
// the one after it; red where the stream stood still longer than a viewer
// forgives, amber for a late frame.
QString gapShade(double fromSeconds, double toSeconds, const Axis& axis, const QString& title, bool still) {
  const double x = axis.x(fromSeconds);
  return QString("<rect class=\"%1\" x=\"%2\" y=\"%3\" width=\"%4\" height=\"%5\"><title>%6</title></rect>")
      .arg(still ? "gap" : "late")
      .arg(num(x, 1))
      .arg(Top)
      .arg(num(std::max(2.0, axis.x(toSeconds) - x), 1))
      .arg(ChartHeight - Top - Bottom)
      .arg(esc(title));
}

// Every gap of a receiver and the silence after its last frame, shaded.
QString gapShades(const ReceiverSummary& r, const QVector<RecordSample>& own, const Axis& axis) {
  const double period = r.nominalFps > 0 ? 1000.0 / r.nominalFps : 0;
  QString shades;
  for (int i = 1; i < own.size() && period > 0; ++i) {
    const RecordSample& s = own.at(i);
    if (s.frameLength > SummaryLimits::GapPeriods * period)
      shades += gapShade(
          (s.time - s.frameLength) / 1000.0, s.time / 1000.0, axis,
          QString("%1 ms without a frame, until %2 s").arg(s.frameLength).arg(num(s.time / 1000.0, 3)),
          s.frameLength > SummaryLimits::SilencePeriods * period);
  }
  if (!own.isEmpty() && r.closingSilenceMs > SummaryLimits::SilencePeriods * period)
    shades += gapShade(own.last().time / 1000.0, (own.last().time + r.closingSilenceMs) / 1000.0, axis,
                       QString("no frame for the last %1 ms of the test").arg(r.closingSilenceMs), true);
  return shades;
}

// Where the line breaks: where the stream stood still.
QVector<bool> gapStarts(const ReceiverSummary& r, const QVector<RecordSample>& own) {
  const double period = r.nominalFps > 0 ? 1000.0 / r.nominalFps : 0;
  QVector<bool> breaks(own.size(), false);
  for (int i = 1; i < own.size(); ++i)
    breaks[i] = period > 0 && own.at(i).frameLength > SummaryLimits::SilencePeriods * period;
  return breaks;
}

QString frame(const Axis& axis, const QString& unit) {
  QString svg;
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

QString fpsChart(const ReceiverSummary& r, const QVector<RecordSample>& own, double spanSeconds) {
  Axis axis;
  axis.maxX = spanSeconds;
  axis.maxY = std::max(1.0, r.nominalFps * 1.25);
  QVector<QPointF> points;
  for (const RecordSample& s : own)
    points.append({s.time / 1000.0, s.fps});
  QString svg = QString("<svg viewBox=\"0 0 %1 %2\" role=\"img\" aria-label=\"frame rate over time\">")
                    .arg(ChartWidth)
                    .arg(ChartHeight);
  svg += frame(axis, "received fps");
  const double band = r.nominalFps * SummaryLimits::SampleShare;
  svg += QString("<rect class=\"band\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>")
             .arg(Left)
             .arg(num(axis.y(r.nominalFps), 1))
             .arg(ChartWidth - 4 - Left)
             .arg(num(axis.y(band) - axis.y(r.nominalFps), 1));
  svg += QString("<line class=\"nominal\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\"/>")
             .arg(Left)
             .arg(num(axis.y(r.nominalFps), 1))
             .arg(ChartWidth - 4);
  svg += gapShades(r, own, axis) + seriesPath(points, gapStarts(r, own), axis);
  return svg + "</svg>";
}

QString lengthChart(const ReceiverSummary& r, const QVector<RecordSample>& own, double spanSeconds) {
  const double period = r.nominalFps > 0 ? 1000.0 / r.nominalFps : 0;
  Axis axis;
  axis.maxX = spanSeconds;
  axis.maxY = std::max({3 * period, r.frameLengthP99 * 1.5, 10.0});
  // The first frame has no frame length.
  const QVector<RecordSample> lengths = own.mid(1);
  QVector<QPointF> points;
  for (const RecordSample& s : lengths)
    points.append({s.time / 1000.0, static_cast<double>(s.frameLength)});
  QVector<bool> breaks = gapStarts(r, own).mid(1);
  if (!breaks.isEmpty())
    breaks[0] = true;
  QString svg = QString("<svg viewBox=\"0 0 %1 %2\" role=\"img\" aria-label=\"frame length over time\">")
                    .arg(ChartWidth)
                    .arg(ChartHeight);
  svg += frame(axis, "frame length (ms)");
  if (period > 0)
    svg += QString("<line class=\"nominal\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\"/>")
               .arg(Left)
               .arg(num(axis.y(period), 1))
               .arg(ChartWidth - 4);
  svg += gapShades(r, own, axis) + seriesPath(points, breaks, axis);
  return svg + "</svg>";
}

const char* const Style = R"(
body{font-family:system-ui,-apple-system,"Segoe UI",sans-serif;margin:0;background:#f4f5f6;color:#1d1f21}
main{max-width:980px;margin:0 auto;padding:16px}
.verdict{border-radius:10px;padding:18px 20px;color:#fff;margin-bottom:16px}
.verdict.pass{background:#0f8a6c}.verdict.short{background:#b3261e}
.verdict .big{font-size:2em;font-weight:700;letter-spacing:.04em}
.verdict .line{font-size:1.1em;margin-top:4px}
section{background:#fff;border-radius:10px;padding:12px 16px;margin-bottom:16px;box-shadow:0 1px 2px #0002}
h1{font-size:1.2em;margin:0 0 8px}h2{font-size:1.05em;margin:4px 0 8px}
.scroll{overflow-x:auto}
table{border-collapse:collapse;font-size:.9em;width:100%}
th,td{padding:4px 8px;text-align:left;border-bottom:1px solid #e3e5e8;white-space:nowrap}
td.num{text-align:right;font-variant-numeric:tabular-nums}
.tag{display:inline-block;border-radius:4px;padding:1px 6px;color:#fff;font-size:.85em}
.tag.pass{background:#0f8a6c}.tag.short{background:#b3261e}
.reasons{color:#b3261e;margin:4px 0 8px}
svg{width:100%;height:auto;display:block;margin:6px 0}
.grid{stroke:#e3e5e8;stroke-width:1}.label{font-size:11px;fill:#6b7075}.unit{font-size:12px;fill:#3c4043}
.series{fill:none;stroke:#15cfbb;stroke-width:1.5}
.nominal{stroke:#3c4043;stroke-dasharray:4 3;stroke-width:1}
.band{fill:#15cfbb22}.gap{fill:#b3261e40}.late{fill:#e8a31740}
dl{display:grid;grid-template-columns:max-content 1fr;gap:2px 12px;margin:0}dt{color:#6b7075}dd{margin:0}
footer{font-size:.85em;color:#6b7075;padding:0 4px 24px}
)";

} // namespace

QString reportHtml(const QString& recordName, const TestFacts& test,
                   const QVector<ReceiverSummary>& receivers, const QVector<RecordSample>& samples) {
  int full = 0;
  for (const ReceiverSummary& r : receivers)
    full += r.fullRate ? 1 : 0;
  const bool pass = !receivers.isEmpty() && full == receivers.size();

  double spanSeconds = 1;
  for (const RecordSample& s : samples)
    spanSeconds = std::max(spanSeconds, s.time / 1000.0);
  for (const ReceiverSummary& r : receivers)
    if (r.facts.endTimeMs != Unknown)
      spanSeconds = std::max(spanSeconds, r.facts.endTimeMs / 1000.0);

  QString html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                 "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">";
  html +=
      "<title>Tavo report: " + esc(recordName) + "</title><style>" + Style + "</style></head><body><main>";
  html += QString("<div class=\"verdict %1\"><div class=\"big\">%2</div><div class=\"line\">%3</div></div>")
              .arg(pass ? "pass" : "short", pass ? "PASS" : "SHORT",
                   esc(QString("%1 of %2 receivers kept full rate").arg(full).arg(receivers.size())));

  html += "<section><h1>Test</h1><dl>";
  auto fact = [&](const QString& name, const QString& value) {
    if (!value.isEmpty())
      html += "<dt>" + esc(name) + "</dt><dd>" + esc(value) + "</dd>";
  };
  fact("Record", recordName);
  fact("Started", test.start.isValid() ? test.start.toString("yyyy-MM-dd HH:mm:ss") : QString());
  fact("Length", test.lengthMs == Unknown ? QString() : num(test.lengthMs / 1000.0, 1) + " s");
  fact("Mode", test.mode);
  fact("NDI runtime", test.runtime);
  fact("Host", test.host);
  fact("Kernel", test.kernel);
  fact("CPU", test.cpu);
  html += "</dl></section>";

  html += "<section><h1>Receivers</h1><div class=\"scroll\"><table><tr><th>Receiver</th><th>Source</th>"
          "<th>Verdict</th><th>Mean fps</th><th>Nominal</th><th>At rate</th><th>Lowest</th><th>Frames</th>"
          "<th>Lost</th><th>Dropped</th><th>Frame ms p50/p99/max</th><th>Gaps</th><th>Silence</th></tr>";
  for (const ReceiverSummary& r : receivers) {
    const QString nominal = r.nominalExact ? QString("%1/%2").arg(r.facts.rateN).arg(r.facts.rateD)
                                           : num(r.nominalFps, 0) + " (integer)";
    QStringList cells{QString::number(r.facts.receiverIndex),
                      esc(r.facts.sourceName),
                      QString("<span class=\"tag %1\">%2</span>")
                          .arg(r.fullRate ? "pass" : "short", r.fullRate ? "full-rate" : "short"),
                      num(r.meanFps),
                      esc(nominal),
                      r.shareAtRate < 0 ? QString("-") : num(r.shareAtRate * 100, 1) + " %",
                      r.lowestFps < 0 ? QString("-") : num(r.lowestFps),
                      QString::number(r.frames),
                      known(r.facts.lostBefore),
                      known(r.facts.droppedInside),
                      QString("%1/%2/%3").arg(r.frameLengthP50).arg(r.frameLengthP99).arg(r.frameLengthMax),
                      QString("%1 (%2 missing)").arg(r.gaps).arg(r.framesMissing),
                      QString("%1 ms").arg(r.longestSilenceMs)};
    html += "<tr>";
    for (int c = 0; c < cells.size(); ++c)
      html +=
          QString(c == 1 || c == 2 || c == 4 ? "<td>%1</td>" : "<td class=\"num\">%1</td>").arg(cells.at(c));
    html += "</tr>";
  }
  html += "</table></div></section>";

  for (const ReceiverSummary& r : receivers) {
    QVector<RecordSample> own;
    for (const RecordSample& s : samples)
      if (s.receiverIndex == r.facts.receiverIndex && s.sourceName == r.facts.sourceName)
        own.append(s);
    html +=
        QString("<section><h2>Receiver %1 &middot; %2 <span class=\"tag %3\">%4</span></h2>")
            .arg(r.facts.receiverIndex)
            .arg(esc(r.facts.sourceName), r.fullRate ? "pass" : "short", r.fullRate ? "full-rate" : "short");
    if (!r.reasons.isEmpty())
      html += "<div class=\"reasons\">" + esc(r.reasons.join("; ")) + "</div>";
    html += fpsChart(r, own, spanSeconds) + lengthChart(r, own, spanSeconds) + "</section>";
  }

  html += "<footer><p><b>Mean fps</b>: frame intervals per second between the first and the last frame. "
          "<b>Lowest</b> and <b>At rate</b>: the received frame rate over the last second, once that window "
          "is full; at rate means at least 99 % of the nominal rate (the dashed line; the shaded band is "
          "99&ndash;100 %). <b>Frame length</b>: time between consecutive frames; an interval longer than "
          "1.5 frame periods is shaded amber, one longer than 5 frame periods (the stream stood still) and "
          "the time after the last frame red. <b>Lost</b>: frames that never reached the receiver; "
          "<b>Dropped</b>: frames the receiver itself discarded. A receiver keeps full "
          "rate when its mean is at least 99 % of nominal, 95 % of its samples are at rate, no silence is "
          "longer than 5 frame periods and at most 0.5 % of frames are missing.</p></footer>";
  html += "</main></body></html>\n";
  return html;
}
