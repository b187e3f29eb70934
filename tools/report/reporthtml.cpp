/*
 * Builds the report page as one string, from the verdict at the top to the footnotes. reportHtml
 * takes receivers already judged and charts already drawn; it counts, formats and escapes, but
 * makes no judgement of its own. Names, facts and reasons go through esc, while numbers and chart
 * SVG are joined as they are. reportSpanSeconds stands apart and gives the length of the charts'
 * time axis.
 */
#include "reporthtml.h"

#include <algorithm>

#include <QStringList>

namespace {

// Angle brackets, ampersands and double quotes become entities. Apply it once per value: a second
// pass would show the entities themselves.
QString esc(const QString& text) {
  return text.toHtmlEscaped();
}

// Fixed decimals in the C locale: 59.9401 gives 59.94, and with decimals 0 it gives 60.
QString num(double value, int decimals = 2) {
  return QString::number(value, 'f', decimals);
}

QString known(qint64 value) {
  return value == Unknown ? QString("unknown") : QString::number(value);
}

// The sheet is joined with +, so its percent signs never meet arg. The classes pass and short
// colour both the banner and the tags and must match the words reportHtml writes. Inline SVG takes
// its style from this sheet too.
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

double reportSpanSeconds(const QVector<ReceiverSummary>& receivers, qint64 lastTimeMs) {
  // Milliseconds become seconds: a last row at 60000 and an end at 61500 give 61.5, while a record
  // that stops at 400 gives 1.0. An Unknown end is passed over, as it is no time.
  double span = std::max(1.0, lastTimeMs / 1000.0);
  for (const ReceiverSummary& r : receivers)
    if (r.facts.endTimeMs != Unknown)
      span = std::max(span, r.facts.endTimeMs / 1000.0);
  return span;
}

QString reportHtml(const QString& recordName, const TestFacts& test,
                   const QVector<ReceiverSummary>& receivers, const QVector<ReceiverChart>& charts) {
  int full = 0;
  for (const ReceiverSummary& r : receivers)
    full += r.fullRate ? 1 : 0;
  const bool pass = allFullRate(receivers);

  // The page declares UTF-8, so the returned string has to be written in that encoding.
  QString html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                 "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">";
  html +=
      "<title>Tavo report: " + esc(recordName) + "</title><style>" + Style + "</style></head><body><main>";
  QString line = QString("%1 of %2 receivers kept full rate").arg(full).arg(receivers.size());
  const QString ended = testEndLine(test);
  if (!ended.isEmpty())
    line += "; the test " + ended;
  // One arg call with three strings fills them together, so a %2 inside the line's own text stays
  // as it is.
  html += QString("<div class=\"verdict %1\"><div class=\"big\">%2</div><div class=\"line\">%3</div></div>")
              .arg(pass ? "pass" : "short", pass ? "PASS" : "SHORT", esc(line));

  html += "<section><h1>Test</h1><dl>";
  // An empty value drops its whole row, which is why the calls below pass an empty string for what
  // is not known. Name and value are escaped here and must arrive raw.
  auto fact = [&](const QString& name, const QString& value) {
    if (!value.isEmpty())
      html += "<dt>" + esc(name) + "</dt><dd>" + esc(value) + "</dd>";
  };
  fact("Record", recordName);
  fact("Started", test.start.isValid() ? test.start.toString("yyyy-MM-dd HH:mm:ss") : QString());
  fact("Length", test.plannedLengthMs == Unknown ? QString() : num(test.plannedLengthMs / 1000.0, 1) + " s");
  fact("Ended", ended);
  fact("Judged", "on frames: " + toleranceLine(test.tolerance));
  fact("Sources", sourceLines(receivers).join("; "));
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
    // The order must match the thirteen headings above. Cells enter the row without further
    // escaping, because the verdict cell is markup, so text is escaped here. A negative share or
    // lowest rate means there is none and shows a dash; a share of 0.987 shows 98.7 %.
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
    // Columns 1, 2 and 4 (source, verdict, nominal) hold text; the others are aligned as figures.
    // Moving a cell means changing these numbers too.
    for (int c = 0; c < cells.size(); ++c)
      html +=
          QString(c == 1 || c == 2 || c == 4 ? "<td>%1</td>" : "<td class=\"num\">%1</td>").arg(cells.at(c));
    html += "</tr>";
  }
  html += "</table></div></section>";

  for (int i = 0; i < receivers.size(); ++i) {
    const ReceiverSummary& r = receivers.at(i);
    // The index is filled first, then three strings in one call, so a percent sign and digit in a
    // source name are not taken for a placeholder.
    html +=
        QString("<section><h2>Receiver %1 &middot; %2 <span class=\"tag %3\">%4</span></h2>")
            .arg(r.facts.receiverIndex)
            .arg(esc(r.facts.sourceName), r.fullRate ? "pass" : "short", r.fullRate ? "full-rate" : "short");
    if (!r.reasons.isEmpty())
      html += "<div class=\"reasons\">" + esc(explainedReasons(r).join("; ")) + "</div>";
    else if (!r.loss.parts.isEmpty()) // within the tolerance, but said all the same
      html += "<p>" + esc(r.loss.parts.first().evidence) + "</p>";
    // Charts are matched by position; a receiver beyond the end of the list keeps its section
    // without them.
    if (i < charts.size())
      html += charts.at(i).fpsSvg() + charts.at(i).lengthSvg();
    html += "</section>";
  }

  // The limits quoted here are plain text tied to no constant, so a change to how receivers are
  // judged or charts shaded has to be carried over by hand.
  html += "<footer><p><b>Mean fps</b>: frame intervals per second between the first and the last frame. "
          "<b>Lowest</b> and <b>At rate</b>: the received frame rate over the last second, once that window "
          "is full; at rate means at least 99 % of the nominal rate (the dashed line; the shaded band is "
          "99&ndash;100 %). <b>Frame length</b>: time between consecutive frames; an interval longer than "
          "1.5 frame periods is shaded amber, one longer than 5 frame periods (the stream stood still) and "
          "the time after the last frame red. <b>Lost</b>: frames that never reached the receiver; "
          "<b>Dropped</b>: frames the receiver itself discarded. A receiver keeps full rate when every "
          "frame its source sent reached it (or all but the tolerance), it never stood still longer than 5 "
          "frame periods of the rate of the moment, and it received until the end; frames the source itself "
          "never sent are the source's, told apart. From the record alone (without its summary) the older "
          "rule applies: mean at least 99 % of nominal, 95 % of samples at rate, no silence longer than 5 "
          "frame periods and at most 0.5 % of frames missing.</p></footer>";
  html += "</main></body></html>\n";
  return html;
}
