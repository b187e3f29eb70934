// Streams between processes: a test sender and receivers (ours and an
// outside C client) on loopback, raw and SpeedHQ; what a receiver sees when
// the sender goes away or was never there.
#include "tavo_ndi.h"
#include "tavo_ndi_ext.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Generous: this machine stalls for seconds at a time.
constexpr int kStartMs = 30000;
// Longer than the minute after which the test receiver gives up by itself, so its own message
// normally arrives before this limit ends the process.
constexpr int kRunMs = 120000;

// Owns a running test sender for the length of a test: start returns once the address is known,
// and the destructor ends the process even when a failed check leaves the test early.
struct SenderProcess {
  QProcess process;
  QString url;

  bool start(const QString& codec, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The codec is chosen through the child's environment only; the test process and the receivers
    // it starts keep their own.
    env.insert("TAVO_NDI_CODEC", codec);
    process.setProcessEnvironment(env);
    // Errors go straight to the console, so that standard output holds nothing but the address
    // line.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(STREAM_TEST_SENDER, args);
    if (!process.waitForStarted(kStartMs))
      return false;
    // Output can arrive in pieces, so this waits until a whole line is there. A sender that exits
    // without printing one also ends the wait, with false.
    while (!process.canReadLine())
      if (!process.waitForReadyRead(kStartMs))
        return false;
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    if (!line.startsWith("URL "))
      return false;
    // Skips the four characters of "URL ".
    url = line.mid(4);
    return true;
  }
  // The sender runs without end unless told a number of frames, so it has to be killed. Waiting
  // afterwards keeps QProcess from being destroyed with its child still running.
  ~SenderProcess() {
    process.kill();
    process.waitForFinished(kStartMs);
  }
};

// Runs to its end; returns its output, or a note on why it did not end well.
QString finish(QProcess& process) {
  if (!process.waitForFinished(kRunMs)) {
    // What was printed up to the limit is kept behind the TIMEOUT note, so a failed check shows
    // how far the process got.
    process.kill();
    process.waitForFinished(kStartMs);
    return "TIMEOUT " + QString::fromUtf8(process.readAll());
  }
  const QString out = QString::fromUtf8(process.readAll());
  // A crash is told apart first, since exitCode means something only after a normal exit. The code
  // goes in front of the output, as in "EXIT 1 FAIL no audio".
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return "EXIT " + QString::number(process.exitCode()) + " " + out;
  return out;
}

} // namespace

class StreamTests : public QObject {
  Q_OBJECT

private slots:
  void betweenProcesses_data();
  void betweenProcesses();
  void outsideCClient();
  void errorWhenSenderDies();
  void errorWhenUnreachable_data();
  void errorWhenUnreachable();
  void nullHandlesAreHarmless();
  void namesDiscoveryCannotCarry_data();
  void namesDiscoveryCannotCarry();
  void lifetime();
  void connectsByNameAlone();
  void bandwidthIsHonoured_data();
  void bandwidthIsHonoured();
};

void StreamTests::betweenProcesses_data() {
  QTest::addColumn<QString>("codec");
  QTest::addColumn<int>("receivers");
  QTest::addColumn<QStringList>("senderArgs");
  QTest::addColumn<QStringList>("receiverArgs");

  // SpeedHQ reproduces the flat blocks of the pattern within a few levels.
  QTest::newRow("raw, one receiver, timecodes") << "raw" << 1 << QStringList{} << QStringList{"--timecode"};
  QTest::newRow("raw, three receivers, odd size")
      << "raw" << 3 << QStringList{"--size", "322x181", "--rate", "30/1"}
      << QStringList{"--size", "322x181", "--rate", "30", "--frames", "60"};
  QTest::newRow("speedhq, two receivers")
      << "speedhq" << 2 << QStringList{} << QStringList{"--tolerance", "6", "--timecode"};
  // The receiver takes the rate as a decimal number, 29.97, which its margin of 0.01 accepts for
  // 30000/1001.
  QTest::newRow("speedhq, odd size, NTSC rate")
      << "speedhq" << 1 << QStringList{"--size", "322x181", "--rate", "30000/1001"}
      << QStringList{"--size", "322x181", "--rate", "29.97", "--tolerance", "6", "--frames", "60"};
  // --loop must equal --prepared, or the step from frame 29 back to frame 0 would be taken for a
  // jump backwards.
  QTest::newRow("speedhq, prepared loop with audio")
      << "speedhq" << 2 << QStringList{"--prepared", "30", "--audio"}
      << QStringList{"--tolerance", "6", "--loop", "30", "--audio"};
  // A frame is 1920 * 1080 * 2 = 4,147,200 bytes, so 10 frames a second are already about 41 MB/s
  // for each receiver.
  QTest::newRow("raw, prepared loop, 1080p")
      << "raw" << 2 << QStringList{"--prepared", "10", "--size", "1920x1080", "--rate", "10/1"}
      << QStringList{"--loop", "10", "--size", "1920x1080", "--rate", "10", "--frames", "30"};
}

void StreamTests::betweenProcesses() {
  QFETCH(QString, codec);
  QFETCH(int, receivers);
  QFETCH(QStringList, senderArgs);
  QFETCH(QStringList, receiverArgs);

  SenderProcess sender;
  QVERIFY(sender.start(codec, senderArgs));
  // A QProcess can be neither copied nor moved, so the vector holds pointers.
  std::vector<std::unique_ptr<QProcess>> processes;
  // Every receiver is started before the first is waited for, so that they draw on the sender at
  // the same time.
  for (int i = 0; i < receivers; ++i) {
    processes.push_back(std::make_unique<QProcess>());
    processes.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    processes.back()->start(STREAM_TEST_RECEIVER, QStringList{sender.url} + receiverArgs);
  }
  QStringList outputs;
  // All outputs are collected before any is judged; a failed check returns at once and would
  // otherwise leave receivers running.
  for (auto& p : processes)
    outputs << finish(*p);
  // The line break before OK ties the match to the start of a line, after the figures. A failed or
  // timed-out receiver has no such line.
  for (const QString& out : outputs)
    QVERIFY2(out.contains("\nOK"), qPrintable(out));
}

void StreamTests::outsideCClient() {
  SenderProcess sender;
  QVERIFY(sender.start("speedhq", {"--size", "1280x720"}));
  QProcess client;
  // The client gets the address, the number of frames and the picture size; 1280x720 has to match
  // what the sender was started with.
  client.start(CCLIENT_RECEIVE, {sender.url, "30", "1280", "720"});
  const QString out = finish(client);
  QVERIFY2(out.contains("OK 30 frames"), qPrintable(out));
}

void StreamTests::errorWhenSenderDies() {
  SenderProcess sender;
  QVERIFY(sender.start("speedhq", {}));
  QProcess receiver;
  receiver.start(STREAM_TEST_RECEIVER, {sender.url, "--until-error", "--tolerance", "6"});
  QVERIFY(receiver.waitForStarted(kStartMs));
  // The sender may be killed only after a frame has arrived, because the receiver takes an error
  // before its first frame as a failure.
  while (!receiver.canReadLine())
    QVERIFY2(receiver.waitForReadyRead(kRunMs), "no frame arrived");
  // Reading this line also removes it from the output, so that what finish returns can begin with
  // "ERROR after".
  QCOMPARE(QString::fromUtf8(receiver.readLine()).trimmed(), QString("RECEIVING"));
  sender.process.kill(); // no goodbye: the connection just ends
  const QString out = finish(receiver);
  QVERIFY2(out.startsWith("ERROR after"), qPrintable(out));
}

void StreamTests::errorWhenUnreachable_data() {
  QTest::addColumn<QString>("url");
  // The rows fail at different stages: port 1 is expected to have no listener, the .invalid domain
  // is reserved and never resolves, and 70000 is above the highest port, 65535.
  QTest::newRow("nobody listening") << "127.0.0.1:1";
  QTest::newRow("no url") << "";
  QTest::newRow("not an address") << "sender.invalid";
  QTest::newRow("port out of range") << "127.0.0.1:70000";
}

void StreamTests::errorWhenUnreachable() {
  QFETCH(QString, url);
  // Holds the bytes for the whole test, since the settings carry only a bare pointer to them.
  const QByteArray address = url.toUtf8();
  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to.p_ndi_name = "HOST (gone)";
  // The empty row becomes a null address, which leaves the receiver nothing but the name of a
  // source that is not there.
  settings.source_to_connect_to.p_url_address = url.isEmpty() ? nullptr : address.constData();
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
  // Even a malformed address must give a receiver; the failure is reported by capture, not by
  // creation.
  QVERIFY(receiver);
  NDIlib_frame_type_e type = NDIlib_frame_type_none;
  // No frame yet only means that the receiver is still trying, so it gets up to 30 captures of a
  // second each to reach a verdict.
  for (int i = 0; i < 30 && type == NDIlib_frame_type_none; ++i) {
    NDIlib_video_frame_v2_t video;
    type = NDIlib_recv_capture_v2(receiver, &video, nullptr, nullptr, 1000);
  }
  QCOMPARE(type, NDIlib_frame_type_error);
  NDIlib_video_frame_v2_t video;
  // Asked again without any waiting time, the receiver must still answer with the error: it is a
  // lasting state, not a single event.
  QCOMPARE(NDIlib_recv_capture_v2(receiver, &video, nullptr, nullptr, 0), NDIlib_frame_type_error);
  NDIlib_recv_destroy(receiver);
}

void StreamTests::nullHandlesAreHarmless() {
  NDIlib_video_frame_v2_t video;
  NDIlib_audio_frame_v2_t audio;
  NDIlib_metadata_frame_t metadata;
  // Without a receiver the answer has to be an error and not "none", or a caller looping until
  // something arrives would never stop.
  QCOMPARE(NDIlib_recv_capture_v2(nullptr, &video, &audio, &metadata, 10), NDIlib_frame_type_error);
  NDIlib_recv_free_video_v2(nullptr, &video);
  NDIlib_recv_free_audio_v2(nullptr, &audio);
  NDIlib_recv_free_metadata(nullptr, &metadata);
  NDIlib_recv_destroy(nullptr);
  NDIlib_send_send_video_v2(nullptr, &video);
  NDIlib_send_send_audio_v2(nullptr, &audio);
  QCOMPARE(NDIlib_send_get_no_connections(nullptr, 10), 0);
  NDIlib_send_destroy(nullptr);
  // The address of a local int is not null but was never handed out as a handle, so a null check
  // alone does not pass these calls.
  int notAHandle = 0;
  auto* foreign = reinterpret_cast<NDIlib_recv_instance_t>(&notAHandle);
  QCOMPARE(NDIlib_recv_capture_v2(foreign, &video, nullptr, nullptr, 10), NDIlib_frame_type_error);
  NDIlib_recv_destroy(foreign);
  // A foreign pointer handed back to a live receiver is ignored too.
  NDIlib_recv_create_v3_t settings;
  // Created with no source at all, because only a live handle is needed to reach the check on the
  // frame's pointer.
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
  // The pointer leads to the stack, so passing it on to an allocator would corrupt memory; the
  // free has to recognise that the buffer is not one of its own.
  video.p_data = reinterpret_cast<uint8_t*>(&notAHandle);
  NDIlib_recv_free_video_v2(receiver, &video);
  NDIlib_recv_destroy(receiver);
}

void StreamTests::namesDiscoveryCannotCarry_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<bool>("created");
  // The two lengths bracket the limit: 400 bytes must still be accepted and 600 refused.
  QTest::newRow("long, but fits") << QByteArray(400, 'n') << true;
  QTest::newRow("too long to announce") << QByteArray(600, 'n') << false;
  QTest::newRow("control character") << QByteArray("two\nlines") << false;
  // The literal is split because a hex escape takes in every hex digit that follows; joined up,
  // \xae1 would be read as a single value.
  QTest::newRow("right-to-left override") << QByteArray("cam \xe2\x80\xae"
                                                        "1")
                                          << false;
  QTest::newRow("zero-width space") << QByteArray("cam\xe2\x80\x8b"
                                                  "1")
                                    << false;
}

// A sender that discovery could never list is refused outright.
void StreamTests::namesDiscoveryCannotCarry() {
  QFETCH(QByteArray, name);
  QFETCH(bool, created);
  NDIlib_send_create_t settings;
  settings.p_ndi_name = name.constData();
  NDIlib_send_instance_t sender = NDIlib_send_create(&settings);
  // Both sides are bool, so one comparison covers the names that must work and those that must be
  // refused.
  QCOMPARE(sender != nullptr, created);
  // For a refused name this destroys a null handle, which nullHandlesAreHarmless covers.
  NDIlib_send_destroy(sender);
}

// Initialise as often as wished; destroying while objects live is refused
// (they keep working), and the runtime is usable again after a destroy.
void StreamTests::lifetime() {
  QVERIFY(NDIlib_initialize());
  QVERIFY(NDIlib_initialize());
  QVERIFY(QString(tavo_ndi_backend_report()).startsWith("builtin "));
  QVERIFY(QString(tavo_ndi_backend_report()).contains("protocol 1"));
  QVERIFY(NDIlib_version() && *NDIlib_version());

  // The second round works on a runtime that the first has already destroyed and initialised
  // again.
  for (int round = 0; round < 2; ++round) {
    NDIlib_send_create_t sendSettings;
    sendSettings.p_ndi_name = "lifetime";
    NDIlib_send_instance_t sender = NDIlib_send_create(&sendSettings);
    QVERIFY(sender);
    NDIlib_recv_create_v3_t settings;
    // The address comes directly from the sender, so this test does not depend on discovery.
    settings.source_to_connect_to.p_url_address = tavo_ndi_send_get_url(sender);
    NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
    // Waits until the receiver is connected, so that the destroy below meets two objects in use
    // and the first frame has somewhere to go.
    QVERIFY(NDIlib_send_get_no_connections(sender, kRunMs) == 1);
    NDIlib_destroy(); // refused: both are alive

    // BGRX takes 4 bytes per pixel, 4096 for 64x16. It is sent in a format other than the one
    // received, so the frame also goes through conversion.
    std::vector<uint8_t> picture(64 * 16 * 4, 0x40);
    NDIlib_video_frame_v2_t video;
    video.xres = 64;
    video.yres = 16;
    video.FourCC = NDIlib_FourCC_video_type_BGRX;
    video.p_data = picture.data();
    NDIlib_frame_type_e type = NDIlib_frame_type_none;
    NDIlib_video_frame_v2_t received;
    // A new frame is sent on every pass, so one that gets lost does not fail the test; 30 passes
    // allow about half a minute.
    for (int i = 0; i < 30 && type != NDIlib_frame_type_video; ++i) {
      NDIlib_send_send_video_v2(sender, &video);
      type = NDIlib_recv_capture_v2(receiver, &received, nullptr, nullptr, 1000);
    }
    QCOMPARE(type, NDIlib_frame_type_video);
    QCOMPARE(received.FourCC, NDIlib_FourCC_video_type_UYVY); // what this colour format promises
    // Two bytes per pixel without padding: 128 for a width of 64.
    QCOMPARE(received.line_stride_in_bytes, 64 * 2);
    NDIlib_recv_free_video_v2(receiver, &received);
    // Both objects have to go first, since NDIlib_destroy is refused while either of them lives.
    NDIlib_recv_destroy(receiver);
    NDIlib_send_destroy(sender);
    NDIlib_destroy();
    QVERIFY(NDIlib_initialize());
  }
}

// A source given by its name and no address is found as a finder finds it.
void StreamTests::connectsByNameAlone() {
  SenderProcess sender;
  QVERIFY(sender.start("raw", {}));
  NDIlib_find_instance_t finder = NDIlib_find_create_v2(nullptr);
  QVERIFY(finder);
  QByteArray name;
  // Discovery takes time, so the list is read again after each wait of up to a second, for at most
  // 30 rounds.
  for (int i = 0; i < 30 && name.isEmpty(); ++i) {
    NDIlib_find_wait_for_sources(finder, 1000);
    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder, &count);
    // The announced name puts something in front of the sender's own name, which follows in
    // parentheses, so only the ending is compared.
    for (uint32_t k = 0; k < count; ++k)
      if (QByteArray(sources[k].p_ndi_name).endsWith("(stream test)"))
        name = sources[k].p_ndi_name;
  }
  // The sources belong to the finder. The name was copied into a QByteArray above and outlives it.
  NDIlib_find_destroy(finder);
  QVERIFY2(!name.isEmpty(), "the test sender was not found");

  // No address is set here, so the receiver has to look the name up by itself.
  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to.p_ndi_name = name.constData();
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
  NDIlib_frame_type_e type = NDIlib_frame_type_none;
  NDIlib_video_frame_v2_t video;
  for (int i = 0; i < 30 && type == NDIlib_frame_type_none; ++i)
    type = NDIlib_recv_capture_v2(receiver, &video, nullptr, nullptr, 1000);
  // The sender was started without --audio, so the first thing to arrive has to be a picture.
  QCOMPARE(type, NDIlib_frame_type_video);
  NDIlib_recv_free_video_v2(receiver, &video);
  NDIlib_recv_destroy(receiver);
}

void StreamTests::bandwidthIsHonoured_data() {
  QTest::addColumn<int>("bandwidth");
  QTest::addColumn<bool>("video");
  QTest::addColumn<bool>("audio");
  // The two flags say whether that kind of frame must arrive. False is checked as strictly as
  // true: such a frame must not come at all.
  QTest::newRow("highest") << int(NDIlib_recv_bandwidth_highest) << true << true;
  QTest::newRow("audio only") << int(NDIlib_recv_bandwidth_audio_only) << false << true;
  QTest::newRow("metadata only") << int(NDIlib_recv_bandwidth_metadata_only) << false << false;
}

void StreamTests::bandwidthIsHonoured() {
  QFETCH(int, bandwidth);
  QFETCH(bool, video);
  QFETCH(bool, audio);
  NDIlib_send_create_t sendSettings;
  sendSettings.p_ndi_name = "bandwidth";
  sendSettings.clock_video = false;
  NDIlib_send_instance_t sender = NDIlib_send_create(&sendSettings);
  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to.p_url_address = tavo_ndi_send_get_url(sender);
  settings.bandwidth = NDIlib_recv_bandwidth_e(bandwidth);
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
  // Video and audio are sent once each further down, so the receiver has to be connected first;
  // nothing would repeat a frame sent too early.
  QCOMPARE(NDIlib_send_get_no_connections(sender, kRunMs), 1);

  std::vector<uint8_t> picture(64 * 16 * 2, 0x80);
  NDIlib_video_frame_v2_t frame;
  frame.xres = 64;
  frame.yres = 16;
  frame.p_data = picture.data();
  // Two channels of 800 samples, one after the other.
  std::vector<float> samples(2 * 800, 0.5f);
  NDIlib_audio_frame_v2_t sound;
  sound.no_samples = 800;
  sound.p_data = samples.data();
  NDIlib_send_send_video_v2(sender, &frame);
  NDIlib_send_send_audio_v2(sender, &sound);

  // Until what is expected arrived and then a couple of quiet seconds, in
  // which anything unexpected would have come too.
  int videoFrames = 0, audioFrames = 0;
  // The limit is worked out anew on each pass: 30 empty captures while the counts differ from what
  // the row expects, 2 once they agree. With metadata only they agree from the start, so it ends
  // after two empty captures.
  for (int idle = 0; idle < ((videoFrames > 0) == video && (audioFrames > 0) == audio ? 2 : 30);) {
    NDIlib_video_frame_v2_t v;
    NDIlib_audio_frame_v2_t a;
    const NDIlib_frame_type_e type = NDIlib_recv_capture_v2(receiver, &v, &a, nullptr, 1000);
    // Receiving less than everything is a normal state: a narrow bandwidth must leave captures
    // empty, not turn them into errors.
    QVERIFY(type != NDIlib_frame_type_error);
    if (type == NDIlib_frame_type_video) {
      ++videoFrames;
      NDIlib_recv_free_video_v2(receiver, &v);
    } else if (type == NDIlib_frame_type_audio) {
      ++audioFrames;
      NDIlib_recv_free_audio_v2(receiver, &a);
    } else {
      ++idle;
    }
  }
  // Only arrival is compared, not the number of frames.
  QCOMPARE(videoFrames > 0, video);
  QCOMPARE(audioFrames > 0, audio);
  NDIlib_recv_destroy(receiver);
  NDIlib_send_destroy(sender);
}

// As in the format tests, no display is needed, and the class defined in this file needs its moc
// output included at the end.
QTEST_GUILESS_MAIN(StreamTests)
#include "stream_tests.moc"
