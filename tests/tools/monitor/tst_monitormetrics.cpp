// The monitor's figures: a source's counters as its receiver feeds them, and
// the metric families a scrape serves, through the client library's own text
// serializer.
#include "monitor/metricfamilies.h"
#include "monitor/sourcestats.h"

#include <QtTest>
#include <prometheus/check_names.h>
#include <prometheus/text_serializer.h>

class TestMonitorMetrics : public QObject {
  Q_OBJECT

private slots:
  void familiesAndTypes();
  void samplesOfOneSource();
  void unknownFiguresGiveNoSample();
  void namesAreEscaped();
  void intervalBuckets();
  void standstillsCountOnce();
  void countersKeepCountingAcrossRuns();
  void rateReadsZeroWhenSilentOrDown();
};

namespace {

constexpr qint64 Ms = 1000000;

QString serialize(const std::vector<SourceSnapshot>& sources, const MachineLoad& load = {}) {
  return QString::fromStdString(prometheus::TextSerializer().Serialize(monitorFamilies(sources, load)));
}

// A source that has run a while: 60000/1001, 1920 x 1080 UYVY.
SourceSnapshot fixture(const std::string& name = "STUDIO (cam 1)") {
  SourceSnapshot s;
  s.source = name;
  s.up = true;
  s.seen = true;
  s.framesReceived = 1200;
  s.lostBefore = 3;
  s.droppedInside = 1;
  s.videoBytes = 123456789;
  s.receivedFps = 59.5;
  s.rateN = 60000;
  s.rateD = 1001;
  s.fourcc = 0x59565955; // UYVY
  s.codec = 2;           // SpeedHQ
  s.width = 1920;
  s.height = 1080;
  s.standstills = 2;
  s.intervalCounts.assign(SourceStats::intervalBounds().size() + 1, 0);
  s.intervalCounts[2] = 1190; // up to 16.69 ms
  s.intervalCounts[4] = 6;    // up to 25.03 ms
  s.intervalCounts.back() = 3;
  s.intervalSumSeconds = 20.5;
  return s;
}

// Frames of a steady source fed to stats, every periodMs from startMs.
void feed(SourceStats& stats, int frames, double periodMs, qint64 startMs = 1000, bool newRun = true) {
  for (int k = 0; k < frames; ++k)
    stats.onFrame(qint64((startMs + k * periodMs) * Ms), 60, 0x59565955, 60, 1, 1920, 1080, newRun && k == 0);
}

} // namespace

void TestMonitorMetrics::familiesAndTypes() {
  const QString text = serialize({fixture()}, {37, 120});
  const QList<QPair<QString, QString>> expected = {
      {"tavo_source_up", "gauge"},
      {"tavo_frames_received_total", "counter"},
      {"tavo_frames_lost_before_total", "counter"},
      {"tavo_frames_dropped_inside_total", "counter"},
      {"tavo_video_received_bytes_total", "counter"},
      {"tavo_received_frames_per_second", "gauge"},
      {"tavo_nominal_frames_per_second", "gauge"},
      {"tavo_frame_interval_seconds", "histogram"},
      {"tavo_standstills_total", "counter"},
      {"tavo_source_info", "gauge"},
      {"tavo_cpu_load_ratio", "gauge"},
      {"tavo_gpu_load_ratio", "gauge"},
  };
  QStringList types;
  for (const QString& line : text.split('\n'))
    if (line.startsWith("# TYPE "))
      types << line.mid(7);
  QStringList wanted;
  for (const auto& e : expected) {
    wanted << e.first + " " + e.second;
    QVERIFY2(prometheus::CheckMetricName(e.first.toStdString()), qPrintable(e.first));
    QVERIFY(e.first.startsWith("tavo_"));
    QCOMPARE(e.first.endsWith("_total"), e.second == "counter");
    const QRegularExpression help("^# HELP " + e.first + " \\S.{20,}$", QRegularExpression::MultilineOption);
    QVERIFY2(help.match(text).hasMatch(), qPrintable(e.first));
  }
  QCOMPARE(types, wanted);
  for (const char* label : {"source", "codec", "fourcc", "width", "height", "rate"})
    QVERIFY(prometheus::CheckLabelName(label));
}

void TestMonitorMetrics::samplesOfOneSource() {
  const QStringList lines = serialize({fixture()}, {37, 120}).split('\n');
  const QString of = "{source=\"STUDIO (cam 1)\"";
  for (const QString& line : {
           "tavo_source_up" + of + "} 1",
           "tavo_frames_received_total" + of + "} 1200",
           "tavo_frames_lost_before_total" + of + "} 3",
           "tavo_frames_dropped_inside_total" + of + "} 1",
           "tavo_video_received_bytes_total" + of + "} 123456789",
           "tavo_received_frames_per_second" + of + "} 59.5",
           "tavo_nominal_frames_per_second" + of + "} 59.94005994005994",
           "tavo_frame_interval_seconds_count" + of + "} 1199",
           "tavo_frame_interval_seconds_sum" + of + "} 20.5",
           "tavo_standstills_total" + of + "} 2",
           "tavo_source_info" + of +
               ",codec=\"SpeedHQ\",fourcc=\"UYVY\",width=\"1920\",height=\"1080\",rate=\"60000/1001\"} 1",
           QString("tavo_cpu_load_ratio 0.37"),
           QString("tavo_gpu_load_ratio 1.2"),
       })
    QVERIFY2(lines.contains(line), qPrintable(line));
}

void TestMonitorMetrics::unknownFiguresGiveNoSample() {
  // An installed NDI runtime splits no drops and counts no bytes; a source
  // not found yet has no format, no rate; the sampler has not reported yet.
  SourceSnapshot s;
  s.source = "NOT (found)";
  s.intervalCounts.assign(SourceStats::intervalBounds().size() + 1, 0);
  const QString text = serialize({s});
  for (const char* family :
       {"tavo_frames_lost_before_total", "tavo_frames_dropped_inside_total",
        "tavo_video_received_bytes_total", "tavo_received_frames_per_second",
        "tavo_nominal_frames_per_second", "tavo_source_info", "tavo_cpu_load_ratio", "tavo_gpu_load_ratio"}) {
    QVERIFY2(text.contains(QString("# TYPE %1 ").arg(family)), family);
    QVERIFY2(!text.contains(
                 QRegularExpression(QString("^%1[{ ]").arg(family), QRegularExpression::MultilineOption)),
             family);
  }
  QVERIFY(text.contains("tavo_source_up{source=\"NOT (found)\"} 0"));
  QVERIFY(text.contains("tavo_frames_received_total{source=\"NOT (found)\"} 0"));
}

void TestMonitorMetrics::namesAreEscaped() {
  // Names come from the network: quotes, backslashes and line breaks are
  // escaped as the text format requires, every other character kept.
  const QString text = serialize({fixture("A \"B\" C\\D\nE (ü)")});
  QVERIFY(text.contains(QString::fromUtf8("tavo_source_up{source=\"A \\\"B\\\" C\\\\D\\nE (ü)\"} 1")));
  for (const QString& line : text.split('\n'))
    QVERIFY2(line.isEmpty() || line.startsWith("# ") || line.startsWith("tavo_"), qPrintable(line));
}

void TestMonitorMetrics::intervalBuckets() {
  const QStringList expected = {"0.00834", "0.0125",  "0.01669", "0.02",    "0.02503", "0.03",
                                "0.03337", "0.04",    "0.04167", "0.04171", "0.05005", "0.06",
                                "0.06257", "0.08343", "0.1",     "0.16684", "0.2",     "0.20855",
                                "0.5",     "1",       "2",       "+Inf"};
  const QRegularExpression bucket(
      "^tavo_frame_interval_seconds_bucket\\{source=\"[^\"]*\",le=\"([^\"]+)\"\\} (\\d+)$",
      QRegularExpression::MultilineOption);
  QStringList bounds;
  QList<int> counts;
  auto it = bucket.globalMatch(serialize({fixture()}));
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    bounds << m.captured(1);
    counts << m.captured(2).toInt();
  }
  QCOMPARE(bounds, expected);
  // Cumulative, the last one the count.
  QCOMPARE(counts.at(1), 0);
  QCOMPARE(counts.at(2), 1190);
  QCOMPARE(counts.at(4), 1196);
  QCOMPARE(counts.at(counts.size() - 2), 1196);
  QCOMPARE(counts.last(), 1199);

  // Where real intervals land: on time, late, a standstill.
  SourceStats stats("cam");
  stats.onFrame(0, 0, 0, 60000, 1001, 1920, 1080, true);
  for (qint64 at : {16683000LL, 33367000LL, 63367000LL, 263367000LL})
    stats.onFrame(at, 60, 0, 60000, 1001, 1920, 1080, false);
  const std::vector<uint64_t> c = stats.snapshot(263367000).intervalCounts;
  QCOMPARE(c[2], uint64_t(2));  // 16.68 ms, twice: at most 16.69
  QCOMPARE(c[5], uint64_t(1));  // 30 ms: at most 30, a bound holds its own value
  QCOMPARE(c[16], uint64_t(1)); // 200 ms: at most 200
}

void TestMonitorMetrics::standstillsCountOnce() {
  // 60 fps: more than 83.3 ms without a frame is a standstill.
  SourceStats stats("cam");
  feed(stats, 10, 1000.0 / 60);
  const qint64 last = qint64((1000 + 9 * 1000.0 / 60) * Ms);
  stats.noteSilence(last + 80 * Ms);
  QCOMPARE(stats.snapshot(last).standstills, uint64_t(0));
  // Seen while it lasts, several times, and then ended by a frame: one.
  stats.noteSilence(last + 90 * Ms);
  stats.noteSilence(last + 500 * Ms);
  stats.onFrame(last + 600 * Ms, 10, 0, 60, 1, 1920, 1080, false);
  QCOMPARE(stats.snapshot(last).standstills, uint64_t(1));
  // Not seen while it lasted: the frame that ends it counts it.
  stats.onFrame(last + 700 * Ms, 10, 0, 60, 1, 1920, 1080, false);
  QCOMPARE(stats.snapshot(last).standstills, uint64_t(2));
  // The source lost: one standstill, that its return does not count again.
  stats.setUp(false);
  stats.noteSilence(last + 5000 * Ms);
  stats.onFrame(last + 9000 * Ms, 0, 0, 60, 1, 1920, 1080, true);
  QCOMPARE(stats.snapshot(last).standstills, uint64_t(3));
  // A late frame is no standstill.
  stats.onFrame(last + 9050 * Ms, 0, 0, 60, 1, 1920, 1080, false);
  QCOMPARE(stats.snapshot(last).standstills, uint64_t(3));
}

void TestMonitorMetrics::countersKeepCountingAcrossRuns() {
  SourceStats stats("cam");
  QCOMPARE(stats.snapshot(0).lostBefore, qint64(-1));
  RunCounts first;
  ReceiverCounters c;
  c.videoFrames = 100;
  c.lostBefore = 3;
  c.droppedInside = 0;
  c.videoBytes = 5000;
  stats.onCounters(c, first);
  c.videoFrames = 150;
  c.lostBefore = 5;
  stats.onCounters(c, first);
  // A new receiver counts from 0 again; the totals go on.
  RunCounts second;
  ReceiverCounters d;
  d.videoFrames = 10;
  d.lostBefore = 2;
  d.droppedInside = 1;
  d.videoBytes = 700;
  stats.onCounters(d, second);
  const SourceSnapshot s = stats.snapshot(0);
  QCOMPARE(s.runtimeFrames, qint64(160));
  QCOMPARE(s.lostBefore, qint64(7));
  QCOMPARE(s.droppedInside, qint64(1));
  QCOMPARE(s.videoBytes, qint64(5700));

  // Frames: every one counted, the first of a run has no interval.
  feed(stats, 5, 20, 1000);
  feed(stats, 5, 20, 5000);
  const SourceSnapshot f = stats.snapshot(0);
  QCOMPARE(f.framesReceived, uint64_t(10));
  uint64_t intervals = 0;
  for (uint64_t n : f.intervalCounts)
    intervals += n;
  QCOMPARE(intervals, uint64_t(8));
  QVERIFY(qAbs(f.intervalSumSeconds - 0.16) < 1e-9);
}

void TestMonitorMetrics::rateReadsZeroWhenSilentOrDown() {
  SourceStats stats("cam");
  feed(stats, 3, 20); // 60/1 nominal: a standstill after 83.3 ms
  const qint64 last = 1040 * Ms;
  QCOMPARE(stats.snapshot(last + 80 * Ms).receivedFps, 60.0);
  QCOMPARE(stats.snapshot(last + 90 * Ms).receivedFps, 0.0);
  stats.setUp(false);
  QCOMPARE(stats.snapshot(last).receivedFps, 0.0);
}

QTEST_APPLESS_MAIN(TestMonitorMetrics)
#include "tst_monitormetrics.moc"
