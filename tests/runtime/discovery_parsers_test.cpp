// The discovery datagrams and the source table, called directly.
#include "discoverymessage.h"
#include "multicastlink.h"
#include "remoteurl.h"
#include "sourcetable.h"

#include <QtTest>

using namespace tavo::builtin;
using Clock = SourceTable::Clock;

// QTest::addColumn and QFETCH carry values through QVariant, which needs each custom type declared
// as a metatype. The declarations stand at global scope because the macro specialises a Qt
// template and cannot sit inside a namespace.
Q_DECLARE_METATYPE(DiscoveryMessage)
Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

// The valid baseline for the tests: each refusal row changes one property of it, so a refusal can
// be put down to that property. Instance, source id and ttl are all nonzero, as the encoder
// refuses zero in any of them for an announce.
DiscoveryMessage announce(const std::string& name = "HOST (one)", const std::string& url = "127.0.0.1:5000") {
  DiscoveryMessage m;
  m.type = DiscoveryType::Announce;
  m.instance = 0x0102030405060708ull;
  m.sourceId = 7;
  m.ttlSeconds = 5;
  m.name = name;
  m.url = url;
  m.hostId = "host 0123abcd";
  return m;
}

// Builds the types that carry no name, url or host id. Only a goodbye gets a source id, because it
// has to say which source leaves and is refused with id 0.
DiscoveryMessage simple(DiscoveryType type) {
  DiscoveryMessage m;
  m.type = type;
  m.instance = 42;
  m.sourceId = type == DiscoveryType::Goodbye ? 3 : 0;
  return m;
}

std::vector<uint8_t> bytes(const DiscoveryMessage& m) {
  return encodeDiscoveryMessage(m);
}

// Takes the datagram by value, so the caller's copy stays intact and calls can be nested to change
// several bytes. at() throws on an offset outside the datagram instead of writing past its end.
std::vector<uint8_t> patched(std::vector<uint8_t> data, size_t at, uint8_t value) {
  data.at(at) = value;
  return data;
}

// Offsets in an encoded announce of announce(): header 16, source id 4, ttl 2.
constexpr size_t kNameLength = 22;
// The name follows its two-byte length: 22 + 2 = 24. Both offsets must move along if the encoded
// layout changes, or the rows below would damage some other field.
constexpr size_t kName = 24;

} // namespace

// Qt Test calls each private slot as a test and runs it once per row of the slot with the same
// name plus _data. Tables and messages are built inside the slots, so no state passes from one
// test to the next.
class DiscoveryParsersTest : public QObject {
  Q_OBJECT
private slots:
  void roundTrip_data() {
    QTest::addColumn<DiscoveryMessage>("message");
    QTest::newRow("announce") << announce();
    // Both fields sit exactly on their limits: ":65535" is 6 bytes, so kMaxUrlBytes - 6 letters
    // before it make a url of kMaxUrlBytes, with the highest port there is.
    QTest::newRow("announce, longest fields")
        << announce(std::string(kMaxSourceNameBytes, 'n'), std::string(kMaxUrlBytes - 6, 'h') + ":65535");
    QTest::newRow("announce, UTF-8 name") << announce("HÖST (Kamera 1 – Bühne)");
    QTest::newRow("query") << simple(DiscoveryType::Query);
    QTest::newRow("goodbye") << simple(DiscoveryType::Goodbye);
  }
  // The encoder reports a refusal as an empty vector, so that is ruled out before parsing.
  // Comparing whole messages also catches a field that is encoded but not read back, or the other
  // way round.
  void roundTrip() {
    QFETCH(DiscoveryMessage, message);
    const auto data = encodeDiscoveryMessage(message);
    QVERIFY(!data.empty());
    QVERIFY(data.size() <= kMaxDiscoveryDatagram);
    const auto parsed = parseDiscoveryMessage(data.data(), data.size());
    QVERIFY(parsed.has_value());
    QVERIFY(*parsed == message);
  }

  void encodeRefusesOutOfLimits_data() {
    QTest::addColumn<DiscoveryMessage>("message");
    // One message is reused for several rows, so it is set back to the baseline before another
    // field is broken; otherwise a row would be refused for the previous row's reason. The two ttl
    // rows may share it because they change the same field.
    DiscoveryMessage m = announce();
    m.instance = 0;
    QTest::newRow("no instance") << m;
    m = announce();
    m.sourceId = 0;
    QTest::newRow("no source id") << m;
    m = announce();
    m.ttlSeconds = 0;
    QTest::newRow("ttl 0") << m;
    m.ttlSeconds = kMaxTtlSeconds + 1;
    QTest::newRow("ttl too long") << m;
    QTest::newRow("empty name") << announce("");
    QTest::newRow("name too long") << announce(std::string(kMaxSourceNameBytes + 1, 'n'));
    QTest::newRow("name with newline") << announce("HOST (a\nb)");
    // The explicit length 10 keeps the NUL and the two characters after it. Built from the literal
    // alone, the string would end at "HOST (a" and the row would hold no NUL.
    QTest::newRow("name with NUL") << announce(std::string("HOST (a\0b)", 10));
    QTest::newRow("url without port") << announce("HOST (a)", "127.0.0.1");
    QTest::newRow("url port 0") << announce("HOST (a)", "127.0.0.1:0");
    QTest::newRow("url port 65536") << announce("HOST (a)", "127.0.0.1:65536");
    QTest::newRow("url port not a number") << announce("HOST (a)", "127.0.0.1:12a");
    QTest::newRow("url without host") << announce("HOST (a)", ":5000");
    QTest::newRow("url with space") << announce("HOST (a)", "127.0.0.1 :5000");
    // The host part alone fills the limit, so with ":1" the url is two bytes too long while its
    // port is valid.
    QTest::newRow("url too long") << announce("HOST (a)", std::string(kMaxUrlBytes, 'h') + ":1");
    m = announce();
    m.hostId = "";
    QTest::newRow("empty host id") << m;
    // A lambda called on the spot lets the row change a copy in the middle of the stream
    // expression.
    QTest::newRow("goodbye without source id") << [] {
      DiscoveryMessage g = simple(DiscoveryType::Goodbye);
      g.sourceId = 0;
      return g;
    }();
  }
  void encodeRefusesOutOfLimits() {
    QFETCH(DiscoveryMessage, message);
    QVERIFY(encodeDiscoveryMessage(message).empty());
  }

  void parseRefusesMalformed_data() {
    QTest::addColumn<std::vector<uint8_t>>("data");
    // Rows start from a valid datagram and damage its bytes afterwards, since the encoder would
    // return nothing for a message with bad fields.
    const auto good = bytes(announce());
    QTest::newRow("empty") << std::vector<uint8_t>();
    QTest::newRow("bad magic") << patched(good, 0, 'X');
    QTest::newRow("version 0") << patched(good, 4, 0);
    QTest::newRow("version 2") << patched(good, 4, 2);
    QTest::newRow("unknown type") << patched(good, 5, 9);
    // Bytes 8 to 15 of the header hold the instance. They are zeroed after encoding because a zero
    // instance cannot be encoded.
    QTest::newRow("zero instance") << [] {
      auto q = bytes(simple(DiscoveryType::Query));
      std::fill(q.begin() + 8, q.begin() + 16, uint8_t(0));
      return q;
    }();
    // 0x01ff claims 511 bytes, while name, url and host id together have only 10 + 14 + 13 = 37.
    // The parser has to compare the length with what is left before it reads the name.
    QTest::newRow("name length past end") << patched(patched(good, kNameLength, 0x01), kNameLength + 1, 0xff);
    // One more byte goes into the longest allowed name and the length is raised to 0x0200, or 512.
    // The bytes claimed are really there, so the name limit has to refuse this, not the check
    // against the end of the datagram.
    QTest::newRow("name length over limit") << [] {
      auto longest = bytes(announce(std::string(kMaxSourceNameBytes, 'n')));
      longest.insert(longest.begin() + kName, 'n');
      return patched(patched(longest, kNameLength, 0x02), kNameLength + 1, 0x00);
    }();
    QTest::newRow("control byte in name") << patched(good, kName, 0x01);
    QTest::newRow("trailing byte") << [&] {
      auto t = good;
      t.push_back(0);
      return t;
    }();
    // A query ends with its header, so one byte more is refused like the trailing byte of an
    // announce.
    QTest::newRow("query with payload") << [] {
      auto q = bytes(simple(DiscoveryType::Query));
      q.push_back(1);
      return q;
    }();
    QTest::newRow("oversized datagram") << std::vector<uint8_t>(kMaxDiscoveryDatagram + 1, 'T');
    // Every truncation of a valid announce, goodbye and query.
    for (const auto& whole :
         {good, bytes(simple(DiscoveryType::Goodbye)), bytes(simple(DiscoveryType::Query))})
      for (size_t n = 0; n < whole.size(); ++n)
        QTest::addRow("truncated type %d to %zu", int(whole[5]), n)
            << std::vector<uint8_t>(whole.begin(), whole.begin() + long(n));
  }
  // Names are listed as they are, so what could make one read as another
  // is refused at the edge, in announces, registers and senders alike.
  void namesThatSpoof_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ASCII") << QByteArray("HOST (cam 1)") << true;
    QTest::newRow("accents") << QByteArray("HOST (cam\xc3\xa9ra)") << true;
    QTest::newRow("CJK") << QByteArray("HOST (\xe6\x98\xa0\xe5\x83\x8f)") << true;
    QTest::newRow("emoji") << QByteArray("HOST (\xf0\x9f\x8e\xa5)") << true;
    // U+202F comes directly after U+202E, the last of the overrides, and marks where the refused
    // range ends. The literal is split because a hex escape takes in every hex digit that follows:
    // "\xafb" would be read as one escape. The split literals below have the same reason, while
    // "\xaemac" needs none, as m is no hex digit.
    QTest::newRow("U+202F, next to the overrides") << QByteArray("HOST (a\xe2\x80\xaf"
                                                                 "b)")
                                                   << true;
    QTest::newRow("C0: bell") << QByteArray("HOST (\x07)") << false;
    QTest::newRow("DEL") << QByteArray("HOST (\x7f)") << false;
    // As a character U+0085 is encoded in two bytes, c2 85, and is refused as a control. The
    // single byte 0x85 further down is refused for another reason: it is no UTF-8 at all.
    QTest::newRow("C1: NEL U+0085") << QByteArray("HOST (a\xc2\x85"
                                                  "b)")
                                    << false;
    // U+009B is the one-character form of ESC [, so a terminal that honours it would take "31m" as
    // a switch to red text instead of showing it.
    QTest::newRow("C1: CSI U+009B") << QByteArray("HOST (\xc2\x9b"
                                                  "31m)")
                                    << false;
    QTest::newRow("LRE U+202A") << QByteArray("HOST (\xe2\x80\xaa"
                                              "ab)")
                                << false;
    // After the override text is drawn from right to left, so "mac" would read as "cam".
    QTest::newRow("RLO U+202E") << QByteArray("HOST (\xe2\x80\xaemac)") << false;
    QTest::newRow("LRI U+2066") << QByteArray("HOST (\xe2\x81\xa6"
                                              "a)")
                                << false;
    QTest::newRow("PDI U+2069") << QByteArray("HOST (a\xe2\x81\xa9)") << false;
    QTest::newRow("LRM U+200E") << QByteArray("HOST (a\xe2\x80\x8e"
                                              "b)")
                                << false;
    QTest::newRow("RLM U+200F") << QByteArray("HOST (\xe2\x80\x8f"
                                              "cam)")
                                << false;
    QTest::newRow("ALM U+061C") << QByteArray("HOST (\xd8\x9c"
                                              "cam)")
                                << false;
    // Zero-width characters leave no trace on screen: "c", U+200B, "am" looks just like "cam" but
    // compares as a different name.
    QTest::newRow("ZWSP U+200B") << QByteArray("HOST (c\xe2\x80\x8b"
                                               "am)")
                                 << false;
    QTest::newRow("ZWNJ U+200C") << QByteArray("HOST (c\xe2\x80\x8c"
                                               "am)")
                                 << false;
    QTest::newRow("ZWJ U+200D") << QByteArray("HOST (c\xe2\x80\x8d"
                                              "am)")
                                << false;
    QTest::newRow("word joiner U+2060") << QByteArray("HOST (c\xe2\x81\xa0"
                                                      "am)")
                                        << false;
    QTest::newRow("BOM U+FEFF") << QByteArray("\xef\xbb\xbf"
                                              "HOST (cam)")
                                << false;
    QTest::newRow("line separator U+2028") << QByteArray("HOST (one\xe2\x80\xa8two)") << false;
    QTest::newRow("paragraph separator U+2029") << QByteArray("HOST (one\xe2\x80\xa9two)") << false;
    // U+200A is the last code point before U+200B, so it checks the lower edge of the refused
    // zero-width range.
    QTest::newRow("U+200A hair space, next to them") << QByteArray("HOST (a\xe2\x80\x8a"
                                                                   "b)")
                                                     << true;
    QTest::newRow("stray byte 0x85") << QByteArray("HOST (a\x85"
                                                   "b)")
                                     << false;
    // c0 af spells "/" (0x2f) in two bytes where one is enough. UTF-8 allows only the shortest
    // form, so that a character has a single spelling to check for.
    QTest::newRow("overlong slash") << QByteArray("HOST (\xc0\xaf)") << false;
    // Four bytes that a lax decoder would turn into 0x202e, the override refused above in its
    // three-byte form. Looking for e2 80 ae alone would not find it.
    QTest::newRow("overlong RLO") << QByteArray("HOST (\xf0\x82\x80\xae)") << false;
    // ed a0 80 works out to U+D800, half of a UTF-16 pair, which is not a character and may not
    // appear in UTF-8.
    QTest::newRow("surrogate") << QByteArray("HOST (\xed\xa0\x80)") << false;
    // e2 announces three bytes but the text ends after two, so the check must not read on past the
    // end.
    QTest::newRow("cut short") << QByteArray("HOST (\xe2\x80") << false;
  }
  // Asks the text check directly and then the encoder with the same name, so the two cannot drift
  // apart. An empty datagram counts as refused.
  void namesThatSpoof() {
    QFETCH(QByteArray, name);
    QFETCH(bool, valid);
    QCOMPARE(isValidDiscoveryText(name.toStdString(), kMaxSourceNameBytes), valid);
    QCOMPARE(!encodeDiscoveryMessage(announce(name.toStdString())).empty(), valid);
  }

  // The empty row passes size 0 with a pointer that may be null, so the size has to be looked at
  // before any byte is read.
  void parseRefusesMalformed() {
    QFETCH(std::vector<uint8_t>, data);
    QVERIFY(!parseDiscoveryMessage(data.data(), data.size()).has_value());
  }

  // Byte 7 lies between the type at 5 and the instance at 8. Setting all its bits must not turn a
  // valid announce into a refused one.
  void reservedBitsAreIgnored() {
    const auto data = patched(bytes(announce()), 7, 0xff);
    QVERIFY(parseDiscoveryMessage(data.data(), data.size()).has_value());
  }

  // A url from another host: resolved once, listed in plain spelling, or
  // refused when it names this machine (loopback, unspecified, or one of its
  // addresses: 10.77.0.3 and fd00::3 here) or is not an address at all.
  void remoteUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("listed"); // empty: refused
    QTest::newRow("another host") << "10.77.0.1:5960"
                                  << "10.77.0.1:5960";
    // 0x0a4d0001 splits into the bytes 0a, 4d, 00 and 01, which are 10, 77, 0 and 1.
    QTest::newRow("another host, hex") << "0x0a4d0001:5960"
                                       << "10.77.0.1:5960";
    // With fewer than four parts the last one fills all remaining bytes: in 10.77.1 the 1 is a
    // 16-bit number and becomes 0.1.
    QTest::newRow("another host, short form") << "10.77.1:5960"
                                              << "10.77.0.1:5960";
    // A leading zero means octal: 010 is 8 and 077 is 63. Listing the result in plain decimal
    // leaves the next reader no second way to take it.
    QTest::newRow("octal, not decimal") << "010.077.0.1:5960"
                                        << "8.63.0.1:5960";
    QTest::newRow("128.0.0.1") << "128.0.0.1:5960"
                               << "128.0.0.1:5960";
    QTest::newRow("IPv6 host") << "[fd00::1]:5960"
                               << "[fd00::1]:5960";
    QTest::newRow("IPv6, long form") << "[fd00:0:0:0::0001]:5960"
                                     << "[fd00::1]:5960";
    // A mapped address is reduced to the IPv4 address inside it before it is judged, so the
    // loopback and own-address rules also hold for this spelling, as the mapped loopback row
    // shows.
    QTest::newRow("IPv4-mapped host") << "[::ffff:10.77.0.1]:5960"
                                      << "10.77.0.1:5960";
    QTest::newRow("127.0.0.1") << "127.0.0.1:5960"
                               << "";
    QTest::newRow("elsewhere in 127/8") << "127.3.2.1:5960"
                                        << "";
    QTest::newRow("127.1") << "127.1:5960"
                           << "";
    QTest::newRow("2130706433") << "2130706433:5960"
                                << "";
    QTest::newRow("0") << "0:5960"
                       << "";
    QTest::newRow("0.0.0.0") << "0.0.0.0:5960"
                             << "";
    QTest::newRow("0177.0.0.1") << "0177.0.0.1:5960"
                                << "";
    QTest::newRow("0x7f000001") << "0x7f000001:5960"
                                << "";
    QTest::newRow("127.0.0.1.") << "127.0.0.1.:5960"
                                << "";
    QTest::newRow("::1") << "[::1]:5960"
                         << "";
    QTest::newRow("::") << "[::]:5960"
                        << "";
    QTest::newRow("IPv4-mapped loopback") << "[::ffff:127.0.0.1]:5960"
                                          << "";
    QTest::newRow("this host's LAN address") << "10.77.0.3:5960"
                                             << "";
    QTest::newRow("this host's LAN address, hex") << "0x0a4d0003:5960"
                                                  << "";
    QTest::newRow("this host's IPv6 address") << "[fd00::3]:5960"
                                              << "";
    QTest::newRow("localhost") << "LocalHost:5960"
                               << "";
    QTest::newRow("a host name") << "studio-pc:5960"
                                 << "";
    QTest::newRow("no port") << "10.77.0.1"
                             << "";
  }
  void remoteUrl() {
    QFETCH(QString, url);
    QFETCH(QString, listed);
    // The host's addresses are handed in, so the rows give the same result whatever interfaces the
    // test machine has.
    std::vector<platform::IpAddress> own(2);
    own[0].bytes = {10, 77, 0, 3};
    own[1].v6 = true;
    own[1].bytes = {0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    const auto got = checkedRemoteUrl(url.toStdString(), own);
    // A refusal becomes a null QString, which compares equal to the empty string in the table.
    QCOMPARE(got ? QString::fromStdString(*got) : QString(), listed);
  }

  // This host's own addresses include loopback, even with only lo up.
  void thisHostIsKnown() {
    const auto own = thisHostAddresses();
    platform::IpAddress loopback;
    loopback.bytes = {127, 0, 0, 1};
    QVERIFY(std::find(own.begin(), own.end(), loopback) != own.end());
  }

  // A null string stands for a variable that is not set and "" for one set to nothing. Both leave
  // multicast off, and so does "0", which is not taken as an interface name.
  void multicastSetting_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("unset") << QString() << false << QStringList{};
    QTest::newRow("empty") << "" << false << QStringList{};
    QTest::newRow("0") << "0" << false << QStringList{};
    QTest::newRow("1: every interface") << "1" << true << QStringList{};
    // Spaces are trimmed, the empty item between the commas is dropped, and a repeated name is
    // kept once, at its first place.
    QTest::newRow("names, spaces, repeats") << " eth0, wlan0,,eth0 " << false << QStringList{"eth0", "wlan0"};
    // The second name has 17 characters, and Linux allows an interface name 15. Only that item is
    // dropped; eth0 still counts.
    QTest::newRow("name too long for an interface")
        << "eth0,abcdefghijklmnopq" << false << QStringList{"eth0"};
  }
  void multicastSetting() {
    QFETCH(QString, value);
    QFETCH(bool, all);
    QFETCH(QStringList, names);
    const QByteArray text = value.toUtf8();
    // toUtf8() turns a null string into an empty one, so the unset case has to be passed on as
    // nullptr separately. The bytes stay in a named variable because constData() points into them.
    const MulticastSetting setting = parseMulticastSetting(value.isNull() ? nullptr : text.constData());
    QCOMPARE(setting.all, all);
    QStringList got;
    for (const auto& n : setting.names)
      got << QString::fromStdString(n);
    QCOMPARE(got, names);
  }

  // Source table: several roads to one source, local filtering, expiry.
  void preferredRouteAndFallback() {
    SourceTable table("here");
    const auto t0 = Clock::now();
    const auto far = t0 + std::chrono::hours(1);
    // Two routes to the same source: origin 2 is entered first and lasts longer, yet the list
    // shows origin 0 as long as that route lives. The source is listed once, with the url of its
    // preferred route.
    table.update(1, 1, 2, "A (x)", "10.0.0.1:5000", "there", far);
    table.update(1, 1, 0, "A (x)", "127.0.0.1:5000", "there", t0 + std::chrono::seconds(5));
    QCOMPARE(table.list(true).size(), size_t(1));
    QCOMPARE(table.list(true)[0].url, std::string("127.0.0.1:5000"));
    // A route ends at its deadline, not after it: expiring at exactly t0 + 5 s drops origin 0, and
    // the list falls back to the url of origin 2.
    table.expire(t0 + std::chrono::seconds(5));
    QCOMPARE(table.list(true).size(), size_t(1));
    QCOMPARE(table.list(true)[0].url, std::string("10.0.0.1:5000"));
    table.removeOrigin(2);
    QVERIFY(table.list(true).empty());
  }

  // Every host on a road hears a source's instance and id: a goodbye counts
  // only from the address that announced it, on that road, and nobody else
  // takes its route over meanwhile. A server's entry goes only through that
  // server.
  void goodbyeOnlyFromTheAnnouncer() {
    SourceTable table("here");
    const auto t0 = Clock::now();
    const auto later = t0 + std::chrono::seconds(5);
    const std::vector<DiscoveredSource> listed{{"A (x)", "10.0.0.1:5000"}};
    table.update(1, 1, 1, "A (x)", "10.0.0.1:5000", "there", later, "10.0.0.1");
    // The server's route names no announcing address and has no end in time, so neither expire()
    // nor a goodbye heard on road 1 takes it away.
    table.update(1, 1, 1000, "A (x)", "10.0.0.1:5000", "there", SourceTable::Clock::time_point::max());
    table.goodbye(1, 1, 1, "10.0.0.9");
    table.update(1, 1, 1, "A (forged)", "10.0.0.9:22", "there", later, "10.0.0.9");
    table.goodbye(1, 1, 1, "10.0.0.9");
    table.goodbye(1, 1, 2, "10.0.0.1"); // heard on another road: not that road's route
    QCOMPARE(table.list(true), listed);
    // The real announcer ends its route on road 1. The list stays the same because road 1000 still
    // leads to the source under the same name and url; only removeRoute() for that road empties
    // it.
    table.goodbye(1, 1, 1, "10.0.0.1");
    QCOMPARE(table.list(true), listed);
    table.removeRoute(1, 1, 1000);
    QVERIFY(table.list(true).empty());
    // Expired, a route is anyone's again (an address that changed).
    table.update(2, 1, 1, "B (x)", "10.0.0.1:5000", "there", later, "10.0.0.1");
    table.expire(later);
    table.update(2, 1, 1, "B (x)", "10.0.0.2:5000", "there", later + std::chrono::seconds(5), "10.0.0.2");
    QCOMPARE(table.list(true), (std::vector<DiscoveredSource>{{"B (x)", "10.0.0.2:5000"}}));
  }

  void refreshIsNoChange() {
    SourceTable table("here");
    const auto t0 = Clock::now();
    table.update(1, 1, 0, "A (x)", "127.0.0.1:5000", "there", t0 + std::chrono::seconds(5));
    const auto revision = table.revision();
    // Renewing moves only the deadline, from 5 to 6 seconds. Expiring at the old deadline then
    // removes nothing, the revision stays as it was, and nextExpiry() gives the new time. A new
    // name does change the revision, even with the deadline unchanged.
    table.update(1, 1, 0, "A (x)", "127.0.0.1:5000", "there", t0 + std::chrono::seconds(6));
    table.expire(t0 + std::chrono::seconds(5));
    QCOMPARE(table.revision(), revision);
    QCOMPARE(table.nextExpiry(), t0 + std::chrono::seconds(6));
    table.update(1, 1, 0, "A (renamed)", "127.0.0.1:5000", "there", t0 + std::chrono::seconds(6));
    QVERIFY(table.revision() != revision);
  }

  void orderLocalAndBound() {
    // The second argument limits the table to three sources. update() returns false for a fourth
    // and leaves the list as it is.
    SourceTable table("here", 3);
    const auto later = Clock::now() + std::chrono::hours(1);
    QVERIFY(table.update(9, 1, 0, "B (local)", "127.0.0.1:1", "here", later));
    QVERIFY(table.update(1, 1, 0, "A (remote)", "127.0.0.1:2", "there", later));
    QVERIFY(table.update(5, 5, 0, "C (remote)", "127.0.0.1:3", "there", later));
    QVERIFY(!table.update(6, 6, 0, "D (one too many)", "127.0.0.1:4", "there", later));
    const auto all = table.list(true);
    QCOMPARE(all.size(), size_t(3));
    QCOMPARE(all[0].name, std::string("B (local)")); // first seen first, not sorted by key
    QCOMPARE(all[2].name, std::string("C (remote)"));
    // What counts as local is decided by the host id, "here", and not by the url: the two remote
    // sources stay although they too are at 127.0.0.1.
    const auto remote = table.list(false);
    QCOMPARE(remote.size(), size_t(2));
    QCOMPARE(remote[0].name, std::string("A (remote)"));
    // The source was entered without an announcing address, so a goodbye with an empty one matches
    // it. With its only route gone it no longer takes up room, and the source refused before now
    // fits.
    table.goodbye(9, 1, 0, "");
    QVERIFY(table.update(6, 6, 0, "D (room again)", "127.0.0.1:4", "there", later));
  }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc file has to be
// included after the class because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(DiscoveryParsersTest)
#include "discovery_parsers_test.moc"
