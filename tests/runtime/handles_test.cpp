// Handles of the built-in backend through the C API: never reused, never
// taken for another kind, and a destroy racing a call on another thread ends
// that call instead of pulling the object from under it; and the frame
// buffers a sender lends its caller. Also built with the sanitizers by
// tests/runtime/sanitizers.sh.
#include "tavo_ndi_ext.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>

namespace {

// Generous: this machine stalls now and then. A call that a destroy should
// end but does not waits ten minutes, far beyond this.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr uint32_t kForever = 600000;

NDIlib_recv_instance_t receiverOf(NDIlib_send_instance_t sender) {
  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to.p_url_address = tavo_ndi_send_get_url(sender);
  return NDIlib_recv_create_v3(&settings);
}

NDIlib_send_instance_t makeSender(const char* name) {
  NDIlib_send_create_t settings;
  settings.p_ndi_name = name;
  return NDIlib_send_create(&settings);
}

NDIlib_video_frame_v2_t smallFrame(std::vector<uint8_t>& picture) {
  NDIlib_video_frame_v2_t video;
  video.xres = 16;
  video.yres = 16;
  video.FourCC = NDIlib_FourCC_video_type_UYVY;
  picture.assign(size_t(video.xres) * video.yres * 2, 0x80);
  video.p_data = picture.data();
  return video;
}

} // namespace

class HandlesTest : public QObject {
  Q_OBJECT

private slots:
  void neverReused_data();
  void neverReused();
  void destroyEndsACallInProgress_data();
  void destroyEndsACallInProgress();
  void lentBuffers_data();
  void lentBuffers();
};

void HandlesTest::neverReused_data() {
  QTest::addColumn<QString>("kind");
  for (const char* kind : {"finder", "receiver", "sender", "prepared frame"})
    QTest::newRow(kind) << QString(kind);
}

// Created and destroyed again and again: every handle is new, every old one
// stays refused while the newest works, and no handle passes for another kind.
void HandlesTest::neverReused() {
  QFETCH(QString, kind);
  NDIlib_send_instance_t sender = makeSender("handles");
  QVERIFY(sender);
  std::vector<uint8_t> picture;
  const NDIlib_video_frame_v2_t frame = smallFrame(picture);

  std::set<const void*> seen;
  const void* previous = nullptr;
  for (int round = 0; round < 20; ++round) {
    const void* handle = nullptr;
    uint32_t count = 7;
    if (kind == "finder") {
      NDIlib_find_instance_t finder = NDIlib_find_create_v2(nullptr);
      QVERIFY(NDIlib_find_get_current_sources(finder, &count));
      QVERIFY(!NDIlib_find_get_current_sources(NDIlib_find_instance_t(previous), &count));
      QCOMPARE(count, 0u);
      QCOMPARE(NDIlib_recv_capture_v2(reinterpret_cast<NDIlib_recv_instance_t>(finder), nullptr, nullptr,
                                      nullptr, 0),
               NDIlib_frame_type_error);
      NDIlib_find_destroy(finder);
      handle = finder;
    } else if (kind == "receiver") {
      NDIlib_recv_instance_t receiver = receiverOf(sender);
      QCOMPARE(NDIlib_recv_capture_v2(receiver, nullptr, nullptr, nullptr, 0), NDIlib_frame_type_none);
      QCOMPARE(NDIlib_recv_capture_v2(NDIlib_recv_instance_t(previous), nullptr, nullptr, nullptr, 0),
               NDIlib_frame_type_error);
      QVERIFY(!NDIlib_find_get_current_sources(reinterpret_cast<NDIlib_find_instance_t>(receiver), &count));
      NDIlib_recv_destroy(receiver);
      handle = receiver;
    } else if (kind == "sender") {
      NDIlib_send_instance_t other = makeSender(("handles " + std::to_string(round)).c_str());
      QVERIFY(tavo_ndi_send_get_url(other));
      QVERIFY(!tavo_ndi_send_get_url(NDIlib_send_instance_t(previous)));
      NDIlib_find_instance_t finder = NDIlib_find_create_v2(nullptr);
      QVERIFY(!tavo_ndi_send_get_url(reinterpret_cast<NDIlib_send_instance_t>(finder)));
      NDIlib_find_destroy(finder);
      NDIlib_send_destroy(other);
      handle = other;
    } else {
      tavo_ndi_prepared_video_t* prepared = tavo_ndi_send_prepare_video(sender, &frame);
      QVERIFY(prepared);
      tavo_ndi_prepared_video_free(prepared);
      tavo_ndi_prepared_video_free(prepared); // twice: ignored
      handle = prepared;
    }
    QVERIFY(handle);
    QVERIFY2(seen.insert(handle).second, "a handle was handed out twice");
    previous = handle;
  }
  NDIlib_send_destroy(sender);
}

void HandlesTest::destroyEndsACallInProgress_data() {
  QTest::addColumn<QString>("kind");
  for (const char* kind : {"finder wait", "receiver capture", "sender connection wait"})
    QTest::newRow(kind) << QString(kind);
}

// One thread blocks in a call without end, another destroys the handle: the
// call returns what a destroyed handle gets, the object goes once it has
// returned (the sanitizer builds check that nothing is used after).
void HandlesTest::destroyEndsACallInProgress() {
  QFETCH(QString, kind);
  NDIlib_send_instance_t source = kind == "receiver capture" ? makeSender("silent") : nullptr;
  for (int round = 0; round < 30; ++round) {
    std::atomic<bool> calling{false};
    std::future<int> call;
    std::function<void()> destroy;
    if (kind == "finder wait") {
      NDIlib_find_instance_t finder = NDIlib_find_create_v2(nullptr);
      QVERIFY(NDIlib_find_get_current_sources(finder, nullptr));
      call = std::async(std::launch::async, [finder, &calling] {
        calling = true;
        return int(NDIlib_find_wait_for_sources(finder, kForever));
      });
      destroy = [finder] { NDIlib_find_destroy(finder); };
    } else if (kind == "receiver capture") {
      NDIlib_recv_instance_t receiver = receiverOf(source);
      call = std::async(std::launch::async, [receiver, &calling] {
        calling = true;
        NDIlib_video_frame_v2_t video;
        return int(NDIlib_recv_capture_v2(receiver, &video, nullptr, nullptr, kForever));
      });
      destroy = [receiver] { NDIlib_recv_destroy(receiver); };
    } else {
      NDIlib_send_instance_t sender = makeSender("waiting");
      call = std::async(std::launch::async, [sender, &calling] {
        calling = true;
        return NDIlib_send_get_no_connections(sender, kForever);
      });
      destroy = [sender] { NDIlib_send_destroy(sender); };
    }
    // Destroyed once the calling thread runs, a little later each round:
    // from just before the call to well inside its wait.
    while (!calling)
      std::this_thread::yield();
    for (volatile int spin = 0; spin < round * round * 2000; spin = spin + 1) {
    }
    destroy();
    QVERIFY2(call.wait_for(kPatience) == std::future_status::ready, "the destroy did not end the call");
    const int result = call.get();
    QCOMPARE(result, kind == "receiver capture" ? int(NDIlib_frame_type_error) : 0);
  }
  NDIlib_send_destroy(source);
}

void HandlesTest::lentBuffers_data() {
  QTest::addColumn<QByteArray>("codec");
  QTest::newRow("raw") << QByteArray("raw");
  QTest::newRow("speedhq") << QByteArray("speedhq");
}

// A frame rendered into a buffer the sender lends arrives as rendered (raw:
// to the byte); a few buffers are out at a time; one given back unsent can
// be lent again; memory of the caller's own passed instead is sent from; a
// buffer is no longer the caller's once sent, and a second give-back of it
// is ignored.
void HandlesTest::lentBuffers() {
  QFETCH(QByteArray, codec);
  qputenv("TAVO_NDI_CODEC", codec); // read when a sender is created
  NDIlib_send_instance_t sender = makeSender(("lending " + codec).constData());
  qunsetenv("TAVO_NDI_CODEC");
  QVERIFY(sender);
  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to.p_url_address = tavo_ndi_send_get_url(sender);
  settings.color_format = NDIlib_recv_color_format_UYVY_BGRA;
  NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
  QVERIFY(receiver);
  QVERIFY(NDIlib_send_get_no_connections(sender, 60000) > 0);

  const int w = 64, h = 36;
  QVERIFY(!tavo_ndi_send_get_video_buffer(sender, 0, h, NDIlib_FourCC_video_type_UYVY));
  QVERIFY(!tavo_ndi_send_get_video_buffer(sender, w, h, NDIlib_FourCC_video_type_e(0x20202020)));
  std::vector<uint8_t*> out;
  while (uint8_t* buffer = tavo_ndi_send_get_video_buffer(sender, w, h, NDIlib_FourCC_video_type_UYVY)) {
    out.push_back(buffer);
    QVERIFY(out.size() < 100);
  }
  QVERIFY(out.size() >= 2);
  tavo_ndi_send_free_video_buffer(sender, out.back());
  tavo_ndi_send_free_video_buffer(sender, out.back()); // twice: ignored
  QCOMPARE(tavo_ndi_send_get_video_buffer(sender, w, h, NDIlib_FourCC_video_type_UYVY), out.back());

  // Frame k: luma k, chroma 128; every buffer sent once, then own memory.
  std::vector<uint8_t> own(size_t(w) * h * 2);
  const int frames = int(out.size()) + 1;
  for (int k = 0; k < frames; ++k) {
    uint8_t* picture = k < int(out.size()) ? out[size_t(k)] : own.data();
    for (size_t i = 0; i < own.size(); ++i)
      picture[i] = i % 2 ? uint8_t(40 + 20 * k) : 128;
    NDIlib_video_frame_v2_t frame;
    frame.xres = w;
    frame.yres = h;
    frame.FourCC = NDIlib_FourCC_video_type_UYVY;
    frame.p_data = picture;
    tavo_ndi_send_send_video_buffer(sender, &frame);
    NDIlib_video_frame_v2_t video;
    QCOMPARE(NDIlib_recv_capture_v2(receiver, &video, nullptr, nullptr, 60000), NDIlib_frame_type_video);
    QCOMPARE(video.xres, w);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 2; ++x)
        worst = std::max(
            worst, std::abs(video.p_data[y * video.line_stride_in_bytes + x] - (x % 2 ? 40 + 20 * k : 128)));
    NDIlib_recv_free_video_v2(receiver, &video);
    QVERIFY2(worst <= (codec == "raw" ? 0 : 4), qPrintable(QString("frame %1: %2").arg(k).arg(worst)));
  }
  tavo_ndi_send_free_video_buffer(sender, out.front()); // sent already: not the caller's
  NDIlib_recv_destroy(receiver);
  NDIlib_send_destroy(sender);
}

QTEST_GUILESS_MAIN(HandlesTest)
#include "handles_test.moc"
