// tavo-source as a user runs it: a process of its own whose sources this test
// finds and receives through the runtime. Runs in a network namespace of its
// own; every wait is generous, and no check depends on how fast this machine
// is: frames may be lost while it stalls, so only their order, their content
// and the sender's own time stamps of a fault are checked.
#include "patternrenderer.h"

#include "tavo_ndi.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <signal.h>

using namespace tavo::source;

namespace {

constexpr int kWaitMs = 30000;
constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kRate = 30;

// A running tavo-source and the announced lines it printed.
class SourceProcess {
public:
  explicit SourceProcess(const QStringList& args) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(TAVO_SOURCE_PATH, args);
  }
  ~SourceProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(kWaitMs);
    }
  }

  // Reads stdout until `count` "announced:" lines came; their source names.
  QStringList waitForAnnounced(int count) {
    static const QRegularExpression line("^announced: (.+) at (\\S+)$");
    QElapsedTimer timer;
    timer.start();
    while (announced_.size() < count && timer.elapsed() < kWaitMs) {
      while (process_.canReadLine()) {
        const QString text = QString::fromUtf8(process_.readLine()).trimmed();
        const auto match = line.match(text);
        if (match.hasMatch())
          announced_ << match.captured(1);
        else if (!text.startsWith("backend: "))
          qWarning("unexpected output: %s", qPrintable(text));
      }
      if (announced_.size() < count && !process_.waitForReadyRead(1000) &&
          process_.state() == QProcess::NotRunning)
        break;
    }
    return announced_;
  }

  QProcess& process() { return process_; }

private:
  QProcess process_;
  QStringList announced_;
};

struct Source {
  std::string name, url;
  NDIlib_source_t ndi() const {
    NDIlib_source_t source;
    source.p_ndi_name = name.c_str();
    source.p_url_address = url.c_str();
    return source;
  }
};

class Finder {
public:
  Finder() {
    NDIlib_find_create_t settings;
    finder_ = NDIlib_find_create_v2(&settings);
  }
  ~Finder() {
    if (finder_)
      NDIlib_find_destroy(finder_);
  }
  bool has(const QString& name, Source* out = nullptr) {
    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder_, &count);
    for (uint32_t i = 0; sources && i < count; ++i) {
      if (name == QString::fromUtf8(sources[i].p_ndi_name)) {
        if (out)
          *out = {sources[i].p_ndi_name, sources[i].p_url_address ? sources[i].p_url_address : ""};
        return true;
      }
    }
    return false;
  }
  // Waits until the named source is listed (present) or gone (!present).
  bool waitFor(const QString& name, bool present, Source* out = nullptr) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
      if (has(name, out) == present)
        return true;
      NDIlib_find_wait_for_sources(finder_, 500);
    }
    return has(name, out) == present;
  }

private:
  NDIlib_find_instance_t finder_ = nullptr;
};

struct Frame {
  int64_t counter = -1;
  int64_t timestamp = 0; // the sender's, 100 ns units
  int xres = 0, yres = 0, stride = 0, rateN = 0, rateD = 0;
  uint32_t fourcc = 0;
  std::vector<uint8_t> data; // the picture of the first few frames
};

struct Reception {
  std::vector<Frame> frames;
  int audioFrames = 0;
  int audioRate = 0, audioChannels = 0;
  bool error = false;
};

// Receives until `enough` says so or the wait ends.
template <typename Enough> Reception receive(const Source& source, Enough enough) {
  Reception got;
  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to = source.ndi();
  settings.color_format = NDIlib_recv_color_format_UYVY_BGRA;
  settings.bandwidth = NDIlib_recv_bandwidth_highest;
  settings.allow_video_fields = true;
  settings.p_ndi_recv_name = "source_e2e_test";
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
  if (!receiver) {
    got.error = true;
    return got;
  }
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < kWaitMs && !enough(got)) {
    NDIlib_video_frame_v2_t video;
    NDIlib_audio_frame_v2_t audio;
    const NDIlib_frame_type_e type = NDIlib_recv_capture_v2(receiver, &video, &audio, nullptr, 1000);
    if (type == NDIlib_frame_type_video) {
      Frame frame;
      frame.xres = video.xres;
      frame.yres = video.yres;
      frame.stride = video.line_stride_in_bytes;
      frame.rateN = video.frame_rate_N;
      frame.rateD = video.frame_rate_D;
      frame.fourcc = video.FourCC;
      frame.timestamp = video.timestamp;
      if (video.FourCC == NDIlib_FourCC_video_type_UYVY) {
        frame.counter = readPatternCounter(video.p_data, video.xres, video.yres, video.line_stride_in_bytes);
        if (got.frames.size() < 5)
          frame.data.assign(video.p_data, video.p_data + size_t(video.line_stride_in_bytes) * video.yres);
      }
      got.frames.push_back(frame);
      NDIlib_recv_free_video_v2(receiver, &video);
    } else if (type == NDIlib_frame_type_audio) {
      ++got.audioFrames;
      got.audioRate = audio.sample_rate;
      got.audioChannels = audio.no_channels;
      NDIlib_recv_free_audio_v2(receiver, &audio);
    } else if (type == NDIlib_frame_type_error) {
      got.error = true;
      break;
    }
  }
  NDIlib_recv_destroy(receiver);
  return got;
}

QStringList baseArgs(const QString& name) {
  return {
      "--name", name, "--size", QString("%1x%2").arg(kWidth).arg(kHeight), "--rate", QString::number(kRate)};
}

// Starts a source, checks its announcement and finds it.
bool startAndFind(SourceProcess& process, Finder& finder, const QString& name, Source* found) {
  const QStringList announced = process.waitForAnnounced(1);
  if (announced.size() != 1 || !announced[0].endsWith(" (" + name + ")"))
    return false;
  return finder.waitFor(announced[0], true, found);
}

} // namespace

class SourceE2eTest : public QObject {
  Q_OBJECT
  Reception receiveFault(const QString& name, const QStringList& fault, int64_t lastFrame);

private slots:
  void receivesThePattern_data();
  void receivesThePattern();
  void dropEveryFourth();
  void stallShowsOnTheSendersClock();
  void rateChangeShowsInTheFrames();
  void endsCleanly_data();
  void endsCleanly();
};

void SourceE2eTest::receivesThePattern_data() {
  QTest::addColumn<QStringList>("extra");
  QTest::addColumn<qint64>("modulo"); // the counter wraps after a loop
  QTest::addColumn<bool>("audio");
  QTest::addColumn<bool>("exact"); // raw pictures arrive bit for bit

  QTest::newRow("raw") << QStringList{"--codec", "raw"} << qint64(kCounterModulo) << false << true;
  QTest::newRow("speedhq loop") << QStringList{"--codec", "speedhq", "--loop", "1"} << qint64(kRate) << false
                                << false;
  QTest::newRow("speedhq live, audio")
      << QStringList{"--codec", "speedhq", "--live", "--audio"} << qint64(kCounterModulo) << true << false;
}

void SourceE2eTest::receivesThePattern() {
  QFETCH(QStringList, extra);
  QFETCH(qint64, modulo);
  QFETCH(bool, audio);
  QFETCH(bool, exact);
  const QString name = QString("pattern %1").arg(QTest::currentDataTag());
  SourceProcess process(baseArgs(name) + extra);
  Finder finder;
  Source source;
  QVERIFY(startAndFind(process, finder, name, &source));

  const size_t wanted = 60;
  const Reception got = receive(source, [&](const Reception& r) {
    return r.frames.size() >= wanted && (!audio || r.audioFrames >= 10);
  });
  QVERIFY(!got.error);
  QCOMPARE(got.frames.size(), wanted);

  for (size_t i = 0; i < got.frames.size(); ++i) {
    const Frame& f = got.frames[i];
    QCOMPARE(f.fourcc, uint32_t(NDIlib_FourCC_video_type_UYVY));
    QCOMPARE(f.xres, kWidth);
    QCOMPARE(f.yres, kHeight);
    QCOMPARE(f.stride, kWidth * 2);
    QCOMPARE(f.rateN / f.rateD, kRate);
    QVERIFY2(f.counter >= 0 && f.counter < modulo,
             qPrintable(QString("frame %1: counter %2").arg(i).arg(f.counter)));
    if (i > 0) {
      const int64_t step = (f.counter - got.frames[i - 1].counter + modulo) % modulo;
      QVERIFY2(step != 0, "a frame came twice");
      QVERIFY2(f.timestamp > got.frames[i - 1].timestamp, qPrintable(QString("frame %1: time stamp").arg(i)));
    }
  }
  // The picture itself, against the renderer: raw exactly, SpeedHQ close
  // but not exactly (so it was compressed on the way).
  const PatternRenderer renderer(kWidth, kHeight);
  std::vector<uint8_t> expected(size_t(kWidth) * kHeight * 2);
  for (const Frame& f : got.frames) {
    if (f.data.empty())
      continue;
    renderer.render(f.counter, expected.data(), kWidth * 2);
    int64_t error = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      error += std::abs(int(f.data[i]) - int(expected[i]));
    const double meanError = double(error) / double(expected.size());
    if (exact)
      QCOMPARE(meanError, 0.0);
    else
      QVERIFY2(meanError > 0 && meanError < 3, qPrintable(QString::number(meanError)));
  }

  if (audio) {
    QVERIFY(got.audioFrames >= 10);
    QCOMPARE(got.audioRate, 48000);
    QCOMPARE(got.audioChannels, 2);
  } else {
    QCOMPARE(got.audioFrames, 0);
  }
}

// The faults run raw and live, so that the counter is the frame number on the
// sender's time base.
Reception SourceE2eTest::receiveFault(const QString& name, const QStringList& fault, int64_t lastFrame) {
  SourceProcess process(baseArgs(name) + QStringList{"--codec", "raw"} + fault);
  Finder finder;
  Source source;
  if (!startAndFind(process, finder, name, &source)) {
    Reception none;
    none.error = true;
    return none;
  }
  return receive(
      source, [&](const Reception& r) { return !r.frames.empty() && r.frames.back().counter >= lastFrame; });
}

void SourceE2eTest::dropEveryFourth() {
  const Reception got = receiveFault("fault drop", {"--drop-every", "4"}, 60);
  QVERIFY(!got.error);
  QVERIFY(!got.frames.empty() && got.frames.back().counter >= 60);
  int skips = 0;
  for (size_t i = 0; i < got.frames.size(); ++i) {
    QVERIFY2((got.frames[i].counter + 1) % 4 != 0, qPrintable(QString::number(got.frames[i].counter)));
    if (i > 0)
      skips += got.frames[i].counter - got.frames[i - 1].counter == 2;
  }
  QVERIFY(skips > 0);
}

void SourceE2eTest::stallShowsOnTheSendersClock() {
  // Frames 90..107 fall into the stall (3 s to 3.6 s at 30 fps).
  const Reception got = receiveFault("fault stall", {"--stall-at", "3:600"}, 150);
  QVERIFY(!got.error);
  QVERIFY(!got.frames.empty() && got.frames.back().counter >= 150);
  const Frame* before = nullptr;
  const Frame* after = nullptr;
  for (const Frame& f : got.frames) {
    QVERIFY2(f.counter < 90 || f.counter > 107, qPrintable(QString::number(f.counter)));
    if (f.counter < 90)
      before = &f;
    else if (!after)
      after = &f;
  }
  QVERIFY(after);
  // Seen from both sides (the receiver may connect late): the sender's own
  // clock shows the pause.
  if (before && before->counter >= 85)
    QVERIFY2(after->timestamp - before->timestamp > 3000000,
             qPrintable(QString::number(after->timestamp - before->timestamp)));
}

void SourceE2eTest::rateChangeShowsInTheFrames() {
  // From frame 90 on, 15 frames per second.
  const Reception got = receiveFault("fault rate", {"--rate-change-at", "3:15"}, 150);
  QVERIFY(!got.error);
  QVERIFY(!got.frames.empty() && got.frames.back().counter >= 150);
  for (const Frame& f : got.frames) {
    const bool slow = f.rateN == 15 * f.rateD;
    QVERIFY(slow || f.rateN == 30 * f.rateD);
    QCOMPARE(slow, f.counter >= 90);
  }
}

void SourceE2eTest::endsCleanly_data() {
  QTest::addColumn<int>("signal"); // 0: let --duration end it
  QTest::newRow("SIGTERM") << int(SIGTERM);
  QTest::newRow("SIGINT") << int(SIGINT);
  QTest::newRow("duration") << 0;
}

void SourceE2eTest::endsCleanly() {
  QFETCH(int, signal);
  const QString name = QString("end %1").arg(QTest::currentDataTag());
  SourceProcess process(baseArgs(name) + QStringList{"--count", "2", "--duration", signal ? "600" : "3"});
  const QStringList announced = process.waitForAnnounced(2);
  QCOMPARE(announced.size(), 2);
  QStringList suffixes{announced[0].section(" (", -1), announced[1].section(" (", -1)};
  suffixes.sort();
  QCOMPARE(suffixes, (QStringList{name + " 1)", name + " 2)"}));

  Finder finder;
  QVERIFY(finder.waitFor(announced[0], true));
  QVERIFY(finder.waitFor(announced[1], true));
  if (signal)
    ::kill(pid_t(process.process().processId()), signal);
  QVERIFY(process.process().waitForFinished(kWaitMs));
  QCOMPARE(process.process().exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.process().exitCode(), 0);
  QVERIFY(finder.waitFor(announced[0], false));
  QVERIFY(finder.waitFor(announced[1], false));
}

QTEST_GUILESS_MAIN(SourceE2eTest)
#include "source_e2e_test.moc"
