// tavo-source's command line: what each argument sets, what is refused, and
// that the program answers a refusal with its usage and exit status 2.
#include "sourceoptions.h"

#include <QProcess>
#include <QtTest>

using namespace tavo::source;

namespace {

// One field of the options as text, so that a table row can name it.
QString field(const SourceOptions& o, const QString& name) {
  if (name == "name")
    return QString::fromStdString(o.name);
  if (name == "count")
    return QString::number(o.count);
  if (name == "size")
    return QString("%1x%2").arg(o.width).arg(o.height);
  if (name == "rate")
    return QString("%1/%2").arg(o.rate.n).arg(o.rate.d);
  if (name == "codec")
    return o.codec == Codec::Raw ? "raw" : o.codec == Codec::SpeedHq ? "speedhq" : "default";
  if (name == "audio")
    return o.audio ? "1" : "0";
  if (name == "live")
    return o.live ? "1" : "0";
  if (name == "help")
    return o.help ? "1" : "0";
  if (name == "duration")
    return QString::number(o.durationMs);
  if (name == "loop")
    return QString::number(o.loopMs);
  if (name == "drop")
    return QString::number(o.dropEvery);
  if (name == "jitter")
    return QString::number(o.jitterMs);
  if (name == "truth")
    return QString::fromStdString(o.truthPath);
  if (name == "stalls") {
    QStringList parts;
    for (const Stall& s : o.stalls)
      parts << QString("%1+%2").arg(s.atMs).arg(s.lengthMs);
    return parts.join(',');
  }
  if (name == "changes") {
    QStringList parts;
    for (const RateChange& c : o.rateChanges)
      parts << QString("%1:%2/%3").arg(c.atMs).arg(c.rate.n).arg(c.rate.d);
    return parts.join(',');
  }
  return "?";
}

std::vector<std::string> toArgs(const QStringList& list) {
  std::vector<std::string> args;
  for (const QString& s : list)
    args.push_back(s.toStdString());
  return args;
}

} // namespace

class SourceOptionsTest : public QObject {
  Q_OBJECT
private slots:
  void accepted_data();
  void accepted();
  void refused_data();
  void refused();
  void sourceNames();
  void programRefusesWithUsage_data();
  void programRefusesWithUsage();
};

void SourceOptionsTest::accepted_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("value");

  QTest::newRow("default name") << QStringList{} << "name"
                                << "Tavo Test";
  QTest::newRow("default size") << QStringList{} << "size"
                                << "1920x1080";
  QTest::newRow("default rate") << QStringList{} << "rate"
                                << "60000/1001";
  QTest::newRow("default codec") << QStringList{} << "codec"
                                 << "default";
  QTest::newRow("default duration") << QStringList{} << "duration"
                                    << "0";
  QTest::newRow("default loop") << QStringList{} << "loop"
                                << "2000";
  QTest::newRow("name") << QStringList{"--name", "Cam A"} << "name"
                        << "Cam A";
  QTest::newRow("name=") << QStringList{"--name=Cam=B"} << "name"
                         << "Cam=B";
  QTest::newRow("name last wins") << QStringList{"--name", "a", "--name", "b"} << "name"
                                  << "b";
  QTest::newRow("count") << QStringList{"--count", "8"} << "count"
                         << "8";
  QTest::newRow("count max") << QStringList{"--count=64"} << "count"
                             << "64";
  QTest::newRow("size") << QStringList{"--size", "1280x720"} << "size"
                        << "1280x720";
  QTest::newRow("size min") << QStringList{"--size", "96x54"} << "size"
                            << "96x54";
  QTest::newRow("size max") << QStringList{"--size", "7680x4320"} << "size"
                            << "7680x4320";
  QTest::newRow("rate N/D") << QStringList{"--rate", "30000/1001"} << "rate"
                            << "30000/1001";
  QTest::newRow("rate N") << QStringList{"--rate", "25"} << "rate"
                          << "25/1";
  QTest::newRow("rate 1 fps") << QStringList{"--rate", "1001/1001"} << "rate"
                              << "1001/1001";
  QTest::newRow("codec raw") << QStringList{"--codec", "raw"} << "codec"
                             << "raw";
  QTest::newRow("codec speedhq") << QStringList{"--codec=speedhq"} << "codec"
                                 << "speedhq";
  QTest::newRow("audio") << QStringList{"--audio"} << "audio"
                         << "1";
  QTest::newRow("live") << QStringList{"--live"} << "live"
                        << "1";
  QTest::newRow("help") << QStringList{"--help"} << "help"
                        << "1";
  QTest::newRow("-h") << QStringList{"-h"} << "help"
                      << "1";
  QTest::newRow("duration s") << QStringList{"--duration", "5"} << "duration"
                              << "5000";
  QTest::newRow("duration frac") << QStringList{"--duration", "1.25"} << "duration"
                                 << "1250";
  QTest::newRow("loop") << QStringList{"--loop", "0.5"} << "loop"
                        << "500";
  QTest::newRow("drop") << QStringList{"--drop-every", "10"} << "drop"
                        << "10";
  QTest::newRow("jitter") << QStringList{"--jitter", "4"} << "jitter"
                          << "4";
  QTest::newRow("stall") << QStringList{"--stall-at", "2.5:300"} << "stalls"
                         << "2500+300";
  QTest::newRow("stalls sorted") << QStringList{"--stall-at", "9:1", "--stall-at=1:2"} << "stalls"
                                 << "1000+2,9000+1";
  QTest::newRow("default truth") << QStringList{} << "truth"
                                 << "";
  QTest::newRow("truth") << QStringList{"--truth", "/tmp/t.txt"} << "truth"
                         << "/tmp/t.txt";
  QTest::newRow("rate change") << QStringList{"--rate-change-at", "3:25/1"} << "changes"
                               << "3000:25/1";
  QTest::newRow("rate changes sorted")
      << QStringList{"--rate-change-at", "4:30", "--rate-change-at", "2:50/1"} << "changes"
      << "2000:50/1,4000:30/1";
}

void SourceOptionsTest::accepted() {
  QFETCH(QStringList, args);
  QFETCH(QString, field);
  QFETCH(QString, value);
  const ParsedOptions parsed = parseSourceOptions(toArgs(args));
  QVERIFY2(parsed.ok, parsed.error.c_str());
  QCOMPARE(::field(parsed.options, field), value);
}

void SourceOptionsTest::refused_data() {
  QTest::addColumn<QStringList>("args");

  QTest::newRow("unknown") << QStringList{"--frobnicate"};
  QTest::newRow("positional") << QStringList{"extra"};
  QTest::newRow("missing value") << QStringList{"--name"};
  QTest::newRow("empty name") << QStringList{"--name="};
  QTest::newRow("name with parenthesis") << QStringList{"--name", "a (b)"};
  QTest::newRow("count 0") << QStringList{"--count", "0"};
  QTest::newRow("count too many") << QStringList{"--count", "65"};
  QTest::newRow("count negative") << QStringList{"--count", "-1"};
  QTest::newRow("count trailing") << QStringList{"--count", "2x"};
  QTest::newRow("count plus") << QStringList{"--count", "+2"};
  QTest::newRow("size no x") << QStringList{"--size", "1920"};
  QTest::newRow("size odd width") << QStringList{"--size", "1921x1080"};
  QTest::newRow("size too small") << QStringList{"--size", "64x36"};
  QTest::newRow("size too large") << QStringList{"--size", "8192x4320"};
  QTest::newRow("size garbage") << QStringList{"--size", "axb"};
  QTest::newRow("size overflow") << QStringList{"--size", "99999999999999999999x1080"};
  QTest::newRow("rate zero") << QStringList{"--rate", "0/1"};
  QTest::newRow("rate zero D") << QStringList{"--rate", "60/0"};
  QTest::newRow("rate below 1") << QStringList{"--rate", "1/2"};
  QTest::newRow("rate above 1000") << QStringList{"--rate", "1001"};
  QTest::newRow("rate decimal") << QStringList{"--rate", "29.97"};
  QTest::newRow("rate empty D") << QStringList{"--rate", "60/"};
  QTest::newRow("codec") << QStringList{"--codec", "h264"};
  QTest::newRow("flag with value") << QStringList{"--audio=1"};
  QTest::newRow("duration negative") << QStringList{"--duration", "-1"};
  QTest::newRow("duration garbage") << QStringList{"--duration", "1s"};
  QTest::newRow("duration nan") << QStringList{"--duration", "nan"};
  QTest::newRow("loop too short") << QStringList{"--loop", "0.01"};
  QTest::newRow("drop every 1") << QStringList{"--drop-every", "1"};
  QTest::newRow("jitter negative") << QStringList{"--jitter", "-5"};
  QTest::newRow("stall no colon") << QStringList{"--stall-at", "5"};
  QTest::newRow("stall zero length") << QStringList{"--stall-at", "5:0"};
  QTest::newRow("stall bad time") << QStringList{"--stall-at", "x:100"};
  QTest::newRow("rate change no rate") << QStringList{"--rate-change-at", "5:"};
  QTest::newRow("rate change bad rate") << QStringList{"--rate-change-at", "5:0/1"};
  QTest::newRow("truth empty") << QStringList{"--truth="};
}

void SourceOptionsTest::refused() {
  QFETCH(QStringList, args);
  const ParsedOptions parsed = parseSourceOptions(toArgs(args));
  QVERIFY(!parsed.ok);
  QVERIFY(!parsed.error.empty());
}

void SourceOptionsTest::sourceNames() {
  SourceOptions options;
  options.name = "Cam";
  QCOMPARE(QString::fromStdString(sourceName(options, 0)), QString("Cam"));
  options.count = 3;
  QCOMPARE(QString::fromStdString(sourceName(options, 0)), QString("Cam 1"));
  QCOMPARE(QString::fromStdString(sourceName(options, 2)), QString("Cam 3"));
}

void SourceOptionsTest::programRefusesWithUsage_data() {
  QTest::addColumn<QStringList>("args");
  QTest::newRow("unknown") << QStringList{"--bogus"};
  QTest::newRow("bad rate") << QStringList{"--rate", "0/1"};
}

// Refused before any runtime call, so it needs no network namespace.
void SourceOptionsTest::programRefusesWithUsage() {
  QFETCH(QStringList, args);
  QProcess process;
  process.start(TAVO_SOURCE_PATH, args);
  QVERIFY(process.waitForFinished(30000));
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 2);
  QVERIFY(process.readAllStandardOutput().isEmpty());
  QVERIFY(process.readAllStandardError().contains("Usage: tavo-source"));
}

QTEST_GUILESS_MAIN(SourceOptionsTest)
#include "source_options_test.moc"
