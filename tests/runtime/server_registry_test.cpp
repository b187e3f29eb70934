// The discovery server's protocol: frames, the server list setting, and the
// registry's handling of well- and ill-behaved clients, without sockets.
#include "discoverymessage.h"
#include "serverprotocol.h"
#include "serverregistry.h"

#include <QtTest>

using namespace tavo::builtin;
using tavo::discovery::ServerRegistry;
using Bytes = std::vector<uint8_t>;

// Lets addColumn and QFETCH carry these types through the test tables.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(ServerFrame)

namespace {

ServerFrame frame(ServerFrameType type) {
  ServerFrame f;
  f.type = type;
  return f;
}

ServerFrame registerFrame(uint32_t sourceId, const std::string& name = "HOST (cam)",
                          uint64_t instance = 0xabcdef) {
  ServerFrame f = frame(ServerFrameType::Register);
  f.instance = instance;
  f.sourceId = sourceId;
  f.name = name;
  f.url = "10.0.0.2:" + std::to_string(5000 + sourceId);
  f.hostId = "host 1234";
  return f;
}

// Carries no instance: the id is looked up among the sources of the client that sends it.
ServerFrame unregisterFrame(uint32_t sourceId) {
  ServerFrame f = frame(ServerFrameType::Unregister);
  f.sourceId = sourceId;
  return f;
}

// Joins the frames end to end, as they would follow one another on a connection.
Bytes bytes(std::initializer_list<ServerFrame> frames) {
  Bytes out;
  for (const ServerFrame& f : frames) {
    const Bytes b = encodeServerFrame(f);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

const ServerFrame kHello = frame(ServerFrameType::Hello);
const ServerFrame kSubscribe = frame(ServerFrameType::Subscribe);

// False means that the client broke the protocol and is to be dropped; the caller then has to call
// removeClient itself.
bool feed(ServerRegistry& registry, ServerRegistry::ClientId id, const Bytes& data) {
  return registry.receive(id, data.data(), data.size());
}

// Takes every frame the registry owes the client.
std::vector<ServerFrame> drain(ServerRegistry& registry, ServerRegistry::ClientId id) {
  std::vector<ServerFrame> frames;
  // Points at the registry's own buffer, not a copy; when there is none, the result is an empty
  // list.
  Bytes* out = registry.output(id);
  size_t offset = 0;
  ServerFrame f;
  size_t used = 0;
  while (out &&
         parseServerFrame(out->data() + offset, out->size() - offset, &f, &used) == FrameStatus::Complete) {
    frames.push_back(f);
    offset += used;
  }
  if (out) {
    if (offset != out->size())
      qWarning() << "registry owes a malformed frame";
    // Marks everything as sent, so the next drain returns only what was added since, and the
    // client is owed nothing for now.
    out->clear();
  }
  return frames;
}

// Reduces frames to their types, so that a single comparison checks both their number and their
// order.
QList<int> types(const std::vector<ServerFrame>& frames) {
  QList<int> out;
  for (const auto& f : frames)
    out << int(f.type);
  return out;
}

} // namespace

// Each test plays the server's part against a registry of its own: it adds clients, feeds them
// bytes, takes their output and removes them. Client ids are chosen by the test, and nothing
// carries over from one test to the next.
class ServerRegistryTest : public QObject {
  Q_OBJECT
private slots:
  void frameRoundTrip_data() {
    QTest::addColumn<ServerFrame>("frame");
    // The name is exactly as long as allowed, to show that the limit itself is still accepted.
    ServerFrame added = registerFrame(9, std::string(kMaxSourceNameBytes, 'x'));
    added.type = ServerFrameType::Added;
    added.entry = 77;
    ServerFrame removed = frame(ServerFrameType::Removed);
    removed.entry = 77;
    ServerFrame refused = frame(ServerFrameType::Refused);
    refused.sourceId = 3;
    refused.reason = uint8_t(RefusedReason::TableFull);
    QTest::newRow("hello") << kHello;
    QTest::newRow("welcome") << frame(ServerFrameType::Welcome);
    QTest::newRow("subscribe") << kSubscribe;
    QTest::newRow("register") << registerFrame(1);
    QTest::newRow("unregister") << unregisterFrame(1);
    QTest::newRow("added, longest name") << added;
    QTest::newRow("removed") << removed;
    QTest::newRow("refused") << refused;
  }
  void frameRoundTrip() {
    QFETCH(ServerFrame, frame);
    const Bytes data = encodeServerFrame(frame);
    QVERIFY(!data.empty());
    ServerFrame parsed;
    size_t used = 0;
    QCOMPARE(int(parseServerFrame(data.data(), data.size(), &parsed, &used)), int(FrameStatus::Complete));
    // The parser must report the whole frame as used, or a caller would start the next frame at
    // the wrong byte.
    QCOMPARE(used, data.size());
    QVERIFY(parsed == frame);
    // Every strict prefix is incomplete, never misread.
    for (size_t n = 0; n < data.size(); ++n)
      QCOMPARE(int(parseServerFrame(data.data(), n, &parsed, &used)), int(FrameStatus::NeedMore));
  }

  void malformedFrames_data() {
    QTest::addColumn<Bytes>("data");
    const Bytes hello = encodeServerFrame(kHello);
    // A frame starts with two length bytes, high byte first, that count the type byte and the
    // payload. Length 0 leaves no room even for the type.
    QTest::newRow("length 0") << Bytes{0, 0, 1};
    // 0x0579 is 1401. Only one byte of the body is there, so the length alone must condemn the
    // frame.
    QTest::newRow("length over limit") << Bytes{0x05, 0x79, 2};
    QTest::newRow("unknown type") << Bytes{0, 1, 0x42};
    // Length 6 is the type, four magic bytes and the version; only the last magic byte is wrong
    // here.
    QTest::newRow("hello, bad magic") << Bytes{0, 6, 1, 'T', 'V', 'D', 'X', 1};
    QTest::newRow("hello, version 2") << Bytes{0, 6, 1, 'T', 'V', 'D', 'S', 2};
    QTest::newRow("subscribe with payload") << Bytes{0, 2, 4, 0};
    // The length is right (type plus a four-byte id), but id 0 is not a valid source.
    QTest::newRow("unregister of source 0") << Bytes{0, 5, 3, 0, 0, 0, 0};
    // All 3 announced bytes are there, so this is malformed and not incomplete: more input could
    // not mend it.
    QTest::newRow("removed, short") << Bytes{0, 3, 0x83, 0, 1};
    // The source id is 1, which is fine; the reason, 9, is not a known one.
    QTest::newRow("refused, unknown reason") << Bytes{0, 6, 0x84, 0, 0, 0, 1, 9};
    Bytes reg = encodeServerFrame(registerFrame(1));
    // Replacing one byte keeps every length correct, so only the character check can reject the
    // frame.
    reg[reg.size() - 1] = '\n'; // control character in the host id
    QTest::newRow("register, control character") << reg;
    Bytes longName = encodeServerFrame(registerFrame(1));
    // The offset, 15, skips the two length bytes, the type, the eight-byte instance and the
    // four-byte source id. The frame's own length stays true, so the parser must check the inner
    // length against it.
    longName[2 + 1 + 8 + 4] = 0x7f; // name length far beyond the frame
    QTest::newRow("register, name past frame") << longName;
  }
  void malformedFrames() {
    QFETCH(Bytes, data);
    ServerFrame parsed;
    size_t used = 0;
    // The answer must be Malformed and not NeedMore, which would leave a server waiting for bytes
    // that cannot help.
    QCOMPARE(int(parseServerFrame(data.data(), data.size(), &parsed, &used)), int(FrameStatus::Malformed));
  }

  void serverList_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("unset") << QString() << QStringList{};
    QTest::newRow("host") << "10.0.0.1" << QStringList{"10.0.0.1|5959"};
    QTest::newRow("host:port, name, spaces")
        << " 10.0.0.1:6000 , disco.lan" << QStringList{"10.0.0.1|6000", "disco.lan|5959"};
    // An IPv6 address needs brackets to take a port; without them all of "::1" is the host, and
    // the port is the default, 5959.
    QTest::newRow("IPv6") << "[fe80::1]:7000,::1" << QStringList{"fe80::1|7000", "::1|5959"};
    // Port 0, 65536 (one too many), letters and a missing port each drop their own item only;
    // "e:12" after them still counts.
    QTest::newRow("bad ports and empties skipped") << "a:0,b:65536,c:x,d:,,e:12" << QStringList{"e|12"};
    // Duplicates are found after the default port is filled in: "a" becomes a|5959, the same as
    // "a:5959".
    QTest::newRow("duplicates once") << "a,a:5959" << QStringList{"a|5959"};
  }
  void serverList() {
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    const QByteArray text = value.toUtf8();
    QStringList got;
    // A null QString stands for an unset variable and is passed as a null pointer, not as an empty
    // text.
    for (const auto& a : parseServerList(value.isNull() ? nullptr : text.constData()))
      got << QString::fromStdString(a.host) + "|" + QString::number(a.port);
    QCOMPARE(got, expected);
  }

  // A sender registers; subscribers, early and late, hear of it; it leaves
  // by unregistering or by disconnecting.
  void registerSubscribeLeave() {
    ServerRegistry registry;
    QVERIFY(registry.addClient(1) && registry.addClient(2) && registry.addClient(3));
    QVERIFY(feed(registry, 2, bytes({kHello, kSubscribe})));
    // With nothing registered yet, subscribing brings no frame of its own; the only answer is the
    // welcome to the hello.
    QCOMPARE(types(drain(registry, 2)), QList<int>{int(ServerFrameType::Welcome)});

    // Split at every byte boundary: frames may arrive in any pieces.
    const Bytes sender = bytes({kHello, registerFrame(1), registerFrame(2)});
    for (size_t i = 0; i < sender.size(); ++i)
      QVERIFY(feed(registry, 1, Bytes{sender[i]}));
    QCOMPARE(registry.entryCount(), size_t(2));
    const auto added = drain(registry, 2);
    QCOMPARE(types(added), (QList<int>{int(ServerFrameType::Added), int(ServerFrameType::Added)}));
    QCOMPARE(added[0].url, std::string("10.0.0.2:5001"));
    QVERIFY(added[0].entry != added[1].entry);

    // A late subscriber is sent the entries that already exist, right after its welcome.
    QVERIFY(feed(registry, 3, bytes({kHello, kSubscribe})));
    QCOMPARE(types(drain(registry, 3)),
             (QList<int>{int(ServerFrameType::Welcome), int(ServerFrameType::Added),
                         int(ServerFrameType::Added)}));

    // Source 99 was never registered: unregistering it is ignored, neither ending the connection
    // nor telling the subscribers.
    QVERIFY(feed(registry, 1, bytes({unregisterFrame(1), unregisterFrame(99)})));
    const auto removed = drain(registry, 2);
    QCOMPARE(types(removed), QList<int>{int(ServerFrameType::Removed)});
    QCOMPARE(removed[0].entry, added[0].entry);

    registry.removeClient(1);
    QCOMPARE(registry.entryCount(), size_t(0));
    // Client 3 was not drained since the unregistering, so it gets two frames: one for source 1,
    // and one for source 2, which went with its client.
    QCOMPARE(types(drain(registry, 3)),
             (QList<int>{int(ServerFrameType::Removed), int(ServerFrameType::Removed)}));
  }

  // A client on another host registers urls naming the server's host in
  // various spellings: none is listed, a plain other host is (in plain
  // form), and an entry changed to such a url goes. A client on this host
  // registers what it likes.
  void otherHostCannotNameThisOne() {
    ServerRegistry registry;
    tavo::builtin::platform::IpAddress lan;
    lan.bytes = {10, 0, 0, 1};
    registry.setHostAddresses({lan});
    // The second argument marks client 1 as being on another host; the others are taken to be on
    // this one.
    QVERIFY(registry.addClient(1, true) && registry.addClient(2) && registry.addClient(3));
    QVERIFY(feed(registry, 3, bytes({kHello, kSubscribe})));
    // Takes the welcome out of the way, so that later drains show only changes to the list.
    drain(registry, 3);
    const auto registering = [](uint32_t id, const std::string& url) {
      ServerFrame f = registerFrame(id);
      f.url = url;
      return f;
    };
    QVERIFY(feed(registry, 1,
                 bytes({kHello, registering(1, "127.0.0.1:22"), registering(2, "127.1:22"),
                        registering(3, "0x7f000001:22"), registering(4, "10.0.0.1:22"),
                        registering(5, "localhost:22"), registering(6, "0x0a000002:5960")})));
    auto added = drain(registry, 3);
    QCOMPARE(types(added), QList<int>{int(ServerFrameType::Added)});
    QCOMPARE(added[0].url, std::string("10.0.0.2:5960"));
    // Source 6 is already listed, so the check has to cover updates too, and the old entry must
    // not stay behind with its former url.
    QVERIFY(feed(registry, 1, bytes({registering(6, "127.0.0.1:5960")})));
    QCOMPARE(types(drain(registry, 3)), QList<int>{int(ServerFrameType::Removed)});
    QCOMPARE(registry.entryCount(), size_t(0));

    // The very url refused to client 1 is listed unchanged for a client on this host.
    QVERIFY(feed(registry, 2, bytes({kHello, registering(1, "127.0.0.1:5960")})));
    added = drain(registry, 3);
    QCOMPARE(types(added), QList<int>{int(ServerFrameType::Added)});
    QCOMPARE(added[0].url, std::string("127.0.0.1:5960"));
  }

  void misbehavingClientDropped_data() {
    QTest::addColumn<Bytes>("data");
    QTest::newRow("no hello first") << bytes({kSubscribe});
    // Read as a length, "GE" is 0x4745, or 18245, far too long for a frame.
    QTest::newRow("garbage") << Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'};
    QTest::newRow("second hello") << bytes({kHello, kHello});
    QTest::newRow("subscribes twice") << bytes({kHello, kSubscribe, kSubscribe});
    ServerFrame welcome = frame(ServerFrameType::Welcome);
    // The frame itself is well formed; it is wrong only because a client sends it.
    QTest::newRow("sends server frames") << bytes({kHello, welcome});
    Bytes bad = bytes({kHello});
    // Just the two length bytes: the client is dropped before any of the body comes.
    bad.insert(bad.end(), {0xff, 0xff});
    QTest::newRow("oversized frame") << bad;
  }
  void misbehavingClientDropped() {
    QFETCH(Bytes, data);
    ServerRegistry registry;
    registry.addClient(1);
    QVERIFY(!feed(registry, 1, data));
    registry.removeClient(1);
    QCOMPARE(registry.clientCount(), size_t(0));
  }

  void limits() {
    ServerRegistry::Limits limits;
    limits.maxClients = 3;
    limits.maxEntries = 3;
    limits.maxPerClient = 2;
    limits.maxOutput = 600;
    ServerRegistry registry(limits);
    QVERIFY(registry.addClient(1) && registry.addClient(2) && registry.addClient(3));
    QVERIFY(!registry.addClient(4));

    // The third registration goes over maxPerClient (2). It is answered with a refusal, while
    // receive still returns true and the client stays.
    QVERIFY(feed(registry, 1, bytes({kHello, registerFrame(1), registerFrame(2), registerFrame(3)})));
    auto answers = drain(registry, 1);
    QCOMPARE(answers.back().type, ServerFrameType::Refused);
    QCOMPARE(answers.back().reason, uint8_t(RefusedReason::TooManyFromClient));
    // Registering again under a known id updates it: no new entry.
    QVERIFY(feed(registry, 1, bytes({registerFrame(2, "HOST (renamed)")})));
    QCOMPARE(registry.entryCount(), size_t(2));

    // Instance 2 makes these new sources, not client 1's. The first takes the last of 3 places;
    // the second is within client 2's own limit, so the reason is the full table.
    QVERIFY(
        feed(registry, 2, bytes({kHello, registerFrame(1, "HOST (b)", 2), registerFrame(2, "HOST (b)", 2)})));
    answers = drain(registry, 2);
    QCOMPARE(answers.back().type, ServerFrameType::Refused);
    QCOMPARE(answers.back().reason, uint8_t(RefusedReason::TableFull));
    QCOMPARE(registry.entryCount(), size_t(3));

    // Neither client has subscribed: holding entries is enough to count as active.
    QVERIFY(registry.active(1) && registry.active(2));
    // A subscriber that never reads: once it is owed more than maxOutput,
    // it is to be dropped, and it was never owed more.
    QVERIFY(feed(registry, 3, bytes({kHello, kSubscribe})));
    // A new name each round gives the subscriber something to hear about every time. The bound of
    // 20 ends the loop even if the limit is never reached.
    for (int i = 0; i < 20 && !registry.overflowing(3); ++i)
      feed(registry, 1, bytes({registerFrame(1, "HOST (" + std::to_string(i) + ")")}));
    QVERIFY(registry.overflowing(3));
    QVERIFY(registry.output(3)->size() <= limits.maxOutput);
  }

  // Clients of one address of another host share limits of their own, so
  // that one host cannot take every slot; this host's clients do not.
  void limitsPerAddress() {
    ServerRegistry::Limits limits;
    limits.maxClientsPerAddress = 2;
    limits.maxEntriesPerAddress = 3;
    ServerRegistry registry(limits);
    QVERIFY(registry.addClient(1, true, "10.0.0.2") && registry.addClient(2, true, "10.0.0.2"));
    QVERIFY(!registry.addClient(3, true, "10.0.0.2"));
    QVERIFY(registry.addClient(4, true, "10.0.0.3"));
    QVERIFY(registry.addClient(5) && registry.addClient(6) && registry.addClient(7));

    QVERIFY(feed(registry, 1, bytes({kHello, registerFrame(1, "H (a)", 1), registerFrame(2, "H (a)", 1)})));
    // Client 1 holds two of the address's three entries, so client 2 gets one in and its second is
    // refused, though it holds only one itself.
    QVERIFY(feed(registry, 2, bytes({kHello, registerFrame(1, "H (b)", 2), registerFrame(2, "H (b)", 2)})));
    auto answers = drain(registry, 2);
    QCOMPARE(answers.back().type, ServerFrameType::Refused);
    QCOMPARE(answers.back().reason, uint8_t(RefusedReason::TooManyFromClient));
    QCOMPARE(registry.entryCount(), size_t(3));
    QVERIFY(feed(registry, 4, bytes({kHello, registerFrame(1, "H (c)", 4)})));
    QVERIFY(feed(registry, 5, bytes({kHello, registerFrame(1, "H (d)", 5), registerFrame(2, "H (d)", 5)})));
    QCOMPARE(registry.entryCount(), size_t(6));
    registry.removeClient(1);
    // Removing client 1 gives its place back to the address, so the client refused earlier now
    // gets in.
    QVERIFY(registry.addClient(3, true, "10.0.0.2"));
  }

  // A source (instance and id) is listed for the client that registered it:
  // a client elsewhere cannot take it over, and so cannot end its listing;
  // a client on the same address (its process, connected again) can.
  void sourceHeldByItsClient() {
    ServerRegistry registry;
    // Clients 1 and 4 share an address and client 2 has another; the outcome below depends on that
    // difference.
    QVERIFY(registry.addClient(1, true, "10.0.0.2") && registry.addClient(2, true, "10.0.0.3"));
    QVERIFY(registry.addClient(3) && registry.addClient(4, true, "10.0.0.2"));
    QVERIFY(feed(registry, 3, bytes({kHello, kSubscribe})));
    drain(registry, 3);
    QVERIFY(feed(registry, 1, bytes({kHello, registerFrame(1)})));
    const auto added = drain(registry, 3);
    QCOMPARE(types(added), QList<int>{int(ServerFrameType::Added)});

    ServerFrame forged = registerFrame(1, "HOST (forged)");
    forged.url = "10.0.0.3:22";
    // Uses the same instance and id as client 1. Neither the registration nor the unregistering
    // may touch client 1's entry, nor may the client's leaving, but the connection is kept.
    QVERIFY(feed(registry, 2, bytes({kHello, forged, unregisterFrame(1)})));
    registry.removeClient(2);
    QVERIFY(drain(registry, 3).empty());
    QCOMPARE(registry.entryCount(), size_t(1));

    QVERIFY(feed(registry, 4, bytes({kHello, registerFrame(1, "HOST (again)")})));
    const auto moved = drain(registry, 3);
    // A takeover is told as the old entry going and a new one coming, in that order.
    QCOMPARE(types(moved), (QList<int>{int(ServerFrameType::Removed), int(ServerFrameType::Added)}));
    QCOMPARE(moved[1].name, std::string("HOST (again)"));
    registry.removeClient(1); // the old connection, seen to end at last
    QVERIFY(drain(registry, 3).empty());
    // The entry belongs to client 4 by now, so the end of client 1 must leave it alone.
    QCOMPARE(registry.entryCount(), size_t(1));
  }

  // Hello alone holds a slot and does nothing: not active, and the server
  // drops it after a while.
  void helloAloneIsIdle() {
    ServerRegistry registry;
    QVERIFY(registry.addClient(1) && registry.addClient(2));
    // The two clients differ only in the subscription, which is what makes client 2 active.
    QVERIFY(feed(registry, 1, bytes({kHello})) && feed(registry, 2, bytes({kHello, kSubscribe})));
    QVERIFY(!registry.active(1));
    QVERIFY(registry.active(2));
  }
};

// Runs the tests without a display, which they don't need.
QTEST_GUILESS_MAIN(ServerRegistryTest)
#include "server_registry_test.moc"
