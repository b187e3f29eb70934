// Bad bytes from either side: a fake sender feeds a real receiver, fake
// receivers feed a real sender, and the parsers see the same table directly.
// Also what a receiver counts of frames that never reached it (gaps in the
// sender's numbering) and of frames it dropped itself.
#include "malformed_cases.h"
#include "tavo_ndi.h"
#include "tavo_ndi_ext.h"
#include "wireformat.h"

#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

Q_DECLARE_METATYPE(malformed::Bytes)
Q_DECLARE_METATYPE(tavo::builtin::wire::Error)

namespace {

namespace wire = tavo::builtin::wire;
using malformed::Bytes;

constexpr int kWaitMs = 30000; // generous: the machine stalls now and then

void addCaseColumns() {
  QTest::addColumn<Bytes>("bytes");
  QTest::addColumn<wire::Error>("expected");
  QTest::addColumn<bool>("replacesReply");
  QTest::addColumn<bool>("thenClose");
  QTest::addColumn<bool>("deliversVideo");
  for (const malformed::Case& c : malformed::cases())
    QTest::newRow(c.name.c_str()) << c.bytes << c.expected << c.replacesReply << c.thenClose
                                  << c.deliversVideo;
}

bool sendAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool readAll(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n <= 0)
      return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Connects to "127.0.0.1:port" text.
int connectTo(const char* url) {
  const char* colon = std::strrchr(url, ':');
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(std::atoi(colon + 1)));
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the peer closes the connection within the wait.
bool closedByPeer(int fd) {
  uint8_t scratch[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kWaitMs) != 1)
      return false;
    const ssize_t n = ::recv(fd, scratch, sizeof scratch, 0);
    if (n <= 0)
      return true; // end of stream or reset
  }
}

// A sender that answers one receiver's hello and then says what it is told.
class FakeSender {
public:
  FakeSender(Bytes bytes, bool replacesReply, bool thenClose) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    url_ = "127.0.0.1:" + QByteArray::number(ntohs(addr.sin_port));
    thread_ = std::thread([=] { serve(bytes, replacesReply, thenClose); });
  }
  ~FakeSender() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  const char* url() const { return url_.constData(); }

private:
  void serve(const Bytes& bytes, bool replacesReply, bool thenClose) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, kWaitMs) != 1)
      return;
    const int fd = ::accept(listener_, nullptr, nullptr);
    uint8_t hello[wire::kCommonHeaderSize + wire::kMaxTypeHeaderSize + wire::kMaxNameSize];
    wire::MessageHeader common;
    bool ok = readAll(fd, hello, wire::kCommonHeaderSize) &&
              wire::parseMessageHeader(hello, wire::kCommonHeaderSize, common) == wire::Error::Ok &&
              readAll(fd, hello, common.headerSize + common.payloadSize);
    if (ok && !replacesReply) {
      const Bytes good = malformed::reply(0);
      ok = sendAll(fd, good.data(), good.size());
    }
    if (ok)
      sendAll(fd, bytes.data(), bytes.size());
    // Stay connected unless told otherwise: the receiver must see the fault
    // in the bytes, not in the connection ending.
    while (!thenClose && !stop_)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::close(fd);
  }

  int listener_ = -1;
  QByteArray url_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A real sender streaming a 1080p raw picture from a thread of its own.
class StreamingSender {
public:
  StreamingSender()
      : picture_(size_t(1920) * 1080 * 2, 0x80) {
    qputenv("TAVO_NDI_CODEC", "raw");
    NDIlib_send_create_t settings;
    settings.p_ndi_name = "malformed test";
    sender_ = NDIlib_send_create(&settings);
    thread_ = std::thread([this] {
      NDIlib_video_frame_v2_t video;
      video.xres = 1920;
      video.yres = 1080;
      video.FourCC = NDIlib_FourCC_video_type_UYVY;
      video.frame_rate_N = 60;
      video.frame_rate_D = 1;
      video.p_data = picture_.data();
      while (!stop_) {
        NDIlib_send_send_video_v2(sender_, &video);
        ++sent_;
      }
    });
  }
  ~StreamingSender() {
    stop_ = true;
    thread_.join();
    NDIlib_send_destroy(sender_);
  }
  const char* url() const { return tavo_ndi_send_get_url(sender_); }
  NDIlib_send_instance_t handle() const { return sender_; }

private:
  std::vector<uint8_t> picture_;
  NDIlib_send_instance_t sender_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<long> sent_{0};
  std::thread thread_;
};

NDIlib_recv_instance_t receiverFor(const char* url) {
  NDIlib_recv_create_v3_t settings;
  settings.source_to_connect_to.p_url_address = url;
  return NDIlib_recv_create_v3(&settings);
}

// Captures until `frames` video frames arrived or something else ends it.
NDIlib_frame_type_e receive(NDIlib_recv_instance_t receiver, int frames, int& got) {
  got = 0;
  for (int idle = 0; got < frames && idle < kWaitMs / 1000;) {
    NDIlib_video_frame_v2_t video;
    const NDIlib_frame_type_e type = NDIlib_recv_capture_v2(receiver, &video, nullptr, nullptr, 1000);
    if (type == NDIlib_frame_type_error)
      return type;
    if (type == NDIlib_frame_type_video) {
      NDIlib_recv_free_video_v2(receiver, &video);
      ++got;
      idle = 0;
    } else {
      ++idle;
    }
  }
  return got >= frames ? NDIlib_frame_type_video : NDIlib_frame_type_none;
}

Bytes goodHello(const std::string& name = std::string(), int bandwidth = NDIlib_recv_bandwidth_highest) {
  Bytes b(wire::kMaxMessageHeaderSize);
  wire::Hello hello;
  hello.bandwidth = bandwidth;
  b.resize(wire::writeHello(b.data(), hello, uint32_t(name.size())));
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

struct Connection {
  tavo_ndi_recv_connection_e state = tavo_ndi_recv_connection_connecting;
  uint32_t refusal = 99;
};

Connection connectionOf(NDIlib_recv_instance_t receiver) {
  Connection c;
  tavo_ndi_recv_get_connection(receiver, &c.state, &c.refusal);
  return c;
}

// Sends one byte every 500 ms; true when the peer hangs up before the last.
bool closedWhileTrickling(int fd, const Bytes& bytes) {
  for (uint8_t byte : bytes) {
    if (!sendAll(fd, &byte, 1))
      return true;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 500) == 1) {
      uint8_t reply;
      return ::recv(fd, &reply, 1, 0) <= 0; // a reply instead: the hello was taken
    }
  }
  return false;
}

} // namespace

class MalformedTests : public QObject {
  Q_OBJECT

private slots:
  void parser_data() { addCaseColumns(); }
  void parser();
  void parserOnEveryCut();
  void senderFactsTravel();
  void receiverRefuses_data() { addCaseColumns(); }
  void receiverRefuses();
  void metadataArrives();
  void senderDropsBadReceivers();
  void slowReceiverDelaysNobody();
  void allSlotsTakenIsSaid();
  void sequenceGapsCountAsLostBefore();
  void uncapturedFramesCountAsDroppedInside();
};

void MalformedTests::parser() {
  QFETCH(Bytes, bytes);
  QFETCH(wire::Error, expected);
  wire::ParsedMessage parsed;
  QCOMPARE(int(wire::parseMessage(bytes.data(), bytes.size(), parsed)), int(expected));
}

// Every prefix of a good message is incomplete, never accepted or misread.
void MalformedTests::parserOnEveryCut() {
  const Bytes good = malformed::video();
  wire::ParsedMessage parsed;
  for (size_t cut = 0; cut < good.size(); ++cut)
    QCOMPARE(int(wire::parseMessage(good.data(), cut, parsed)), int(wire::Error::Truncated));
  QCOMPARE(int(wire::parseMessage(good.data(), good.size(), parsed)), int(wire::Error::Ok));
  QCOMPARE(parsed.video.xres, malformed::kX);
  QCOMPARE(parsed.video.yres, malformed::kY);
}

// A connection's facts ride in the video header; a header of an older sender
// (64 bytes, without them) is read all the same, the facts unknown.
void MalformedTests::senderFactsTravel() {
  wire::SenderFacts facts;
  facts.known = facts.tcpKnown = true;
  facts.queueDrops = 7;
  facts.retransmits = 3;
  facts.deliveryRate = 12500000;
  facts.busyUs = 900000;
  facts.rwndLimitedUs = 20000;
  facts.sndbufLimitedUs = 1;
  Bytes message = malformed::video([&](wire::VideoHeader& v) { v.sender = facts; });
  wire::ParsedMessage parsed;
  QCOMPARE(int(wire::parseMessage(message.data(), message.size(), parsed)), int(wire::Error::Ok));
  const wire::SenderFacts& back = parsed.video.sender;
  QVERIFY(back.known && back.tcpKnown);
  QCOMPARE(back.queueDrops, facts.queueDrops);
  QCOMPARE(back.retransmits, facts.retransmits);
  QCOMPARE(back.deliveryRate, facts.deliveryRate);
  QCOMPARE(back.busyUs, facts.busyUs);
  QCOMPARE(back.rwndLimitedUs, facts.rwndLimitedUs);
  QCOMPARE(back.sndbufLimitedUs, facts.sndbufLimitedUs);

  // The same frame from a sender that writes the first 64 bytes only.
  Bytes older(message.begin(), message.begin() + wire::kCommonHeaderSize + wire::kVideoHeaderMinSize);
  older[6] = uint8_t(wire::kVideoHeaderMinSize);
  older[7] = 0;
  older.insert(older.end(), message.begin() + wire::kMaxMessageHeaderSize, message.end());
  QCOMPARE(int(wire::parseMessage(older.data(), older.size(), parsed)), int(wire::Error::Ok));
  QCOMPARE(parsed.video.sequence, uint64_t(malformed::goodVideo().sequence));
  QVERIFY(!parsed.video.sender.known && !parsed.video.sender.tcpKnown);
}

// The receiver also tells why it ended: refused (with the sender's reason),
// never connected, or lost after the sender took it.
void MalformedTests::receiverRefuses() {
  QFETCH(Bytes, bytes);
  QFETCH(wire::Error, expected);
  QFETCH(bool, replacesReply);
  QFETCH(bool, thenClose);
  QFETCH(bool, deliversVideo);
  FakeSender fake(bytes, replacesReply, thenClose);
  NDIlib_recv_instance_t receiver = receiverFor(fake.url());
  int got = 0;
  const NDIlib_frame_type_e result = receive(receiver, 1, got);
  const auto [state, refusal] = connectionOf(receiver);
  NDIlib_recv_destroy(receiver);
  if (deliversVideo) {
    QCOMPARE(result, NDIlib_frame_type_video);
    QCOMPARE(state, tavo_ndi_recv_connection_connected);
  } else {
    QCOMPARE(result, NDIlib_frame_type_error);
    QCOMPARE(got, 0);
    if (expected == wire::Error::BadStatus) {
      QCOMPARE(state, tavo_ndi_recv_connection_refused);
      QCOMPARE(refusal, uint32_t(bytes[wire::kCommonHeaderSize])); // the status, little-endian, below 256
      return;
    }
    QCOMPARE(state, replacesReply ? tavo_ndi_recv_connection_unreachable : tavo_ndi_recv_connection_lost);
  }
  QCOMPARE(refusal, uint32_t(tavo_ndi_refusal_none));
}

// The good counterpart: metadata alone and metadata riding on a frame reach
// the caller as zero-terminated text.
void MalformedTests::metadataArrives() {
  const std::string text = "<ndi_tally on_program=\"true\"/>";
  Bytes bytes =
      malformed::message(wire::MessageType::Metadata, wire::kMetadataHeaderSize, uint32_t(text.size()), 0);
  bytes.insert(bytes.end(), text.begin(), text.end());
  Bytes frame = malformed::video([&](wire::VideoHeader& v) { v.metadataSize = uint32_t(text.size()); });
  std::copy(text.begin(), text.end(), frame.end() - long(text.size()));
  bytes = malformed::concat(bytes, frame);
  FakeSender fake(bytes, false, false);
  NDIlib_recv_instance_t receiver = receiverFor(fake.url());

  NDIlib_metadata_frame_t metadata;
  NDIlib_video_frame_v2_t video;
  NDIlib_frame_type_e type = NDIlib_frame_type_none;
  for (int i = 0; i < 30 && type == NDIlib_frame_type_none; ++i)
    type = NDIlib_recv_capture_v2(receiver, &video, nullptr, &metadata, 1000);
  QCOMPARE(type, NDIlib_frame_type_metadata);
  QCOMPARE(QByteArray(metadata.p_data), QByteArray(text.c_str()));
  QCOMPARE(metadata.length, int(text.size()) + 1);
  NDIlib_recv_free_metadata(receiver, &metadata);

  type = NDIlib_recv_capture_v2(receiver, &video, nullptr, &metadata, kWaitMs);
  QCOMPARE(type, NDIlib_frame_type_video);
  QVERIFY(video.p_metadata);
  QCOMPARE(QByteArray(video.p_metadata), QByteArray(text.c_str()));
  QCOMPARE(int(video.p_data[0]), 0x80);
  NDIlib_recv_free_video_v2(receiver, &video);
  NDIlib_recv_destroy(receiver);
}

// Receivers that send garbage are hung up on; a good one keeps its stream.
void MalformedTests::senderDropsBadReceivers() {
  StreamingSender sender;
  NDIlib_recv_instance_t good = receiverFor(sender.url());
  int got = 0;
  QCOMPARE(receive(good, 5, got), NDIlib_frame_type_video);

  for (const malformed::Case& c : malformed::cases()) {
    if (c.expected == wire::Error::Ok || c.expected == wire::Error::Truncated)
      continue; // not a fault a sender can see in the bytes alone
    for (bool afterHello : {false, true}) {
      const int fd = connectTo(sender.url());
      QVERIFY(fd >= 0);
      const Bytes hello = goodHello();
      if (afterHello)
        QVERIFY(sendAll(fd, hello.data(), hello.size()));
      sendAll(fd, c.bytes.data(), c.bytes.size());
      QVERIFY2(closedByPeer(fd), c.name.c_str());
      ::close(fd);
    }
  }
  // Receivers that say nothing, stop halfway through their hello, or
  // trickle it far slower than the sender's hello timeout allows (about 40 s
  // for the whole) are hung up on as well.
  {
    const Bytes hello = goodHello();
    const int silent = connectTo(sender.url()), halfway = connectTo(sender.url());
    const int trickling = connectTo(sender.url());
    QVERIFY(silent >= 0 && halfway >= 0 && trickling >= 0);
    QVERIFY(sendAll(halfway, hello.data(), hello.size() / 2));
    QVERIFY(closedWhileTrickling(trickling, goodHello(std::string(56, 'r'))));
    QVERIFY(closedByPeer(silent));
    QVERIFY(closedByPeer(halfway));
    ::close(silent);
    ::close(halfway);
    ::close(trickling);
  }
  // Frames from the receivers' side are refused too.
  const int fd = connectTo(sender.url());
  const Bytes hello = goodHello(), frame = malformed::video();
  QVERIFY(sendAll(fd, hello.data(), hello.size()) && sendAll(fd, frame.data(), frame.size()));
  QVERIFY(closedByPeer(fd));
  ::close(fd);

  QCOMPARE(receive(good, 30, got), NDIlib_frame_type_video);
  NDIlib_recv_destroy(good);
}

// A receiver that greets and then never reads fills its socket; the sender
// drops its frames and streams on to the others, and soon drops it: it
// holds no slot for long.
void MalformedTests::slowReceiverDelaysNobody() {
  StreamingSender sender;
  const int stuck = connectTo(sender.url());
  QVERIFY(stuck >= 0);
  const Bytes hello = goodHello();
  QVERIFY(sendAll(stuck, hello.data(), hello.size()));
  QVERIFY(NDIlib_send_get_no_connections(sender.handle(), kWaitMs) >= 1);

  NDIlib_recv_instance_t good = receiverFor(sender.url());
  int got = 0;
  QCOMPARE(receive(good, 120, got), NDIlib_frame_type_video); // far more than fits in any socket buffer
  NDIlib_recv_destroy(good);
  QTRY_COMPARE_WITH_TIMEOUT(NDIlib_send_get_no_connections(sender.handle(), 0), 0, kWaitMs);
  QVERIFY(closedByPeer(stuck));
  ::close(stuck);
}

// Every slot taken by receivers that greet and then wait (for metadata
// only, so that no frame ever waits for them and they are never dropped):
// the next receiver is refused and told why, at once, even before its
// hello. A slot set free is taken again.
void MalformedTests::allSlotsTakenIsSaid() {
  constexpr int kSlots = 128;
  StreamingSender sender;
  const Bytes hello = goodHello("holder", NDIlib_recv_bandwidth_metadata_only);
  std::vector<int> held;
  for (int i = 0; i < kSlots; ++i) {
    held.push_back(connectTo(sender.url()));
    QVERIFY(held.back() >= 0 && sendAll(held.back(), hello.data(), hello.size()));
  }
  QTRY_COMPARE_WITH_TIMEOUT(NDIlib_send_get_no_connections(sender.handle(), 0), kSlots, kWaitMs);

  NDIlib_recv_instance_t refused = receiverFor(sender.url());
  int got = 0;
  QCOMPARE(receive(refused, 1, got), NDIlib_frame_type_error);
  QCOMPARE(connectionOf(refused).state, tavo_ndi_recv_connection_refused);
  QCOMPARE(connectionOf(refused).refusal, uint32_t(tavo_ndi_refusal_slots_taken));
  NDIlib_recv_destroy(refused);
  const int silent = connectTo(sender.url());
  uint8_t reply[wire::kCommonHeaderSize + wire::kHelloReplyHeaderSize];
  wire::ParsedMessage parsed;
  QVERIFY(readAll(silent, reply, sizeof reply));
  QCOMPARE(wire::parseMessage(reply, sizeof reply, parsed), wire::Error::BadStatus);
  QCOMPARE(parsed.helloReply.status, uint32_t(wire::ReplyStatus::SlotsTaken));
  QVERIFY(closedByPeer(silent));
  ::close(silent);

  ::close(held.back());
  held.pop_back();
  QTRY_COMPARE_WITH_TIMEOUT(NDIlib_send_get_no_connections(sender.handle(), 0), kSlots - 1, kWaitMs);
  NDIlib_recv_instance_t good = receiverFor(sender.url());
  QCOMPARE(receive(good, 5, got), NDIlib_frame_type_video);
  QCOMPARE(connectionOf(good).state, tavo_ndi_recv_connection_connected);
  NDIlib_recv_destroy(good);
  for (int fd : held)
    ::close(fd);
}

namespace {

struct Drops {
  int64_t total = -1, dropped = -1, lostBefore = -1, droppedInside = -1;
};

Drops drops(NDIlib_recv_instance_t receiver) {
  NDIlib_recv_performance_t total{-1, -1, -1}, dropped{-1, -1, -1};
  NDIlib_recv_get_performance(receiver, &total, &dropped);
  Drops d;
  d.total = total.video_frames;
  d.dropped = dropped.video_frames;
  tavo_ndi_recv_get_video_drops(receiver, &d.lostBefore, &d.droppedInside);
  return d;
}

} // namespace

// Frames 3, 4 and 8 never came: the receiver counts them lost before it.
// Nobody captures until all have arrived, so its queue of 4 drops the oldest
// five; every frame handed out tells what went missing before it, and the
// accounts add up to the counters.
void MalformedTests::sequenceGapsCountAsLostBefore() {
  Bytes bytes;
  const std::vector<uint64_t> sent{0, 1, 2, 5, 6, 7, 9, 10, 11};
  for (uint64_t sequence : sent)
    bytes = malformed::concat(bytes, malformed::video([&](wire::VideoHeader& v) {
                                v.sequence = sequence;
                                v.timestamp = int64_t(1000 + sequence); // tells the frames apart
                              }));
  FakeSender fake(bytes, false, false);
  NDIlib_recv_instance_t receiver = receiverFor(fake.url());
  QTRY_COMPARE_WITH_TIMEOUT(drops(receiver).total, int64_t(sent.size()), kWaitMs);
  const Drops d = drops(receiver);
  QCOMPARE(d.lostBefore, int64_t(3));
  QCOMPARE(d.droppedInside, int64_t(5));
  QCOMPARE(d.dropped, d.lostBefore + d.droppedInside);

  // (sequence, lost before, dropped inside before) of each frame handed out.
  QList<QList<int64_t>> handedOut;
  NDIlib_video_frame_v2_t video;
  while (NDIlib_recv_capture_v2(receiver, &video, nullptr, nullptr, 200) == NDIlib_frame_type_video) {
    tavo_ndi_recv_video_info_t info;
    QVERIFY(tavo_ndi_recv_get_video_info(receiver, &video, &info));
    handedOut.append({info.sequence, info.lost_before, info.dropped_inside_before});
    NDIlib_recv_free_video_v2(receiver, &video);
  }
  const QList<QList<int64_t>> expected{{7, 2, 5}, {9, 1, 0}, {10, 0, 0}, {11, 0, 0}};
  QCOMPARE(handedOut, expected);
  tavo_ndi_recv_status_t status;
  QVERIFY(tavo_ndi_recv_get_status(receiver, &status));
  QCOMPARE(status.video_frames, int64_t(sent.size()));
  QCOMPARE(status.video_queued, int64_t(0));
  NDIlib_recv_destroy(receiver);
}

// While nobody captures, the receiver keeps reading and its queue drops the
// oldest: counted inside, not as lost before it.
void MalformedTests::uncapturedFramesCountAsDroppedInside() {
  qputenv("TAVO_NDI_CODEC", "raw");
  NDIlib_send_create_t settings;
  settings.p_ndi_name = "counter test";
  settings.clock_video = false;
  NDIlib_send_instance_t sender = NDIlib_send_create(&settings);
  QVERIFY(sender);
  NDIlib_recv_instance_t receiver = receiverFor(tavo_ndi_send_get_url(sender));
  QVERIFY(NDIlib_send_get_no_connections(sender, kWaitMs) == 1);

  std::vector<uint8_t> picture(size_t(1920) * 1080 * 2, 0x80);
  NDIlib_video_frame_v2_t video;
  video.xres = 1920;
  video.yres = 1080;
  video.FourCC = NDIlib_FourCC_video_type_UYVY;
  video.p_data = picture.data();
  // One frame at a time, each read by the receiver before the next, so that
  // the sender's own queue never has to drop one.
  auto sendOne = [&] {
    const int64_t before = drops(receiver).total;
    NDIlib_send_send_video_v2(sender, &video);
    QTRY_VERIFY_WITH_TIMEOUT(drops(receiver).total == before + 1, kWaitMs);
  };
  int captured = 0;
  auto captureAll = [&] {
    NDIlib_video_frame_v2_t got;
    while (NDIlib_recv_capture_v2(receiver, &got, nullptr, nullptr, 200) == NDIlib_frame_type_video) {
      NDIlib_recv_free_video_v2(receiver, &got);
      ++captured;
    }
  };
  for (int i = 0; i < 10; ++i) {
    sendOne();
    captureAll();
  }
  QCOMPARE(captured, 10);
  for (int i = 0; i < 60; ++i) // a second of 60 fps without a capture
    sendOne();
  captureAll();
  const Drops d = drops(receiver);
  QCOMPARE(d.total, int64_t(70));
  QCOMPARE(d.lostBefore, int64_t(0));
  QCOMPARE(d.droppedInside, int64_t(70 - captured));
  QVERIFY2(captured >= 11 && captured <= 10 + 8, qPrintable(QString::number(captured))); // the queue's slots
  QCOMPARE(d.dropped, d.droppedInside);
  NDIlib_recv_destroy(receiver);
  NDIlib_send_destroy(sender);
}

QTEST_GUILESS_MAIN(MalformedTests)
#include "malformed_tests.moc"
