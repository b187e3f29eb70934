// Network adapters from the kernel's rtnetlink answers: captured fixtures
// (capture-fixtures.sh), then the live answers of the namespace that
// netns-adapters.sh builds around this test.
#include "sysinfo/linuxsources.h"
#include "sysinfo/networkadapterinfo.h"

#include <QFile>
#include <QtTest>

#include <net/if.h>

namespace {

// Returns an empty array when the file can't be opened, so a test that expects an empty result
// must first check that its fixture was read. TAVO_FIXTURES has to be a string literal, as it is
// joined with the pattern at compile time.
QByteArray fixture(const QString& set, const QString& name) {
  QFile file(QStringLiteral(TAVO_FIXTURES "/%1/%2").arg(set, name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<linuxsources::KernelAdapter> parseFixture(const QString& set) {
  return linuxsources::parseRtnetlink(fixture(set, "links.bin"), fixture(set, "addresses.bin"),
                                      fixture(set, "routes.bin"));
}

} // namespace

// The captured tests feed stored answers to parseRtnetlink() and need no network setup.
// liveNamespace() asks the running kernel and passes only where va and vb are the only adapters
// besides loopback.
class NetlinkTest : public QObject {
  Q_OBJECT

private slots:
  void capturedAdapters_data();
  void capturedAdapters();
  void capturedOrderLeavesOutLoopback();
  void loopbackOnlyGivesNoAdapter();
  void truncatedAnswersAreSafe();
  void masks_data();
  void masks();
  void linkSpeedText();
  void liveNamespace();
};

void NetlinkTest::capturedAdapters_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("ip");
  QTest::addColumn<QString>("mask");
  QTest::addColumn<QString>("gateway");
  QTest::addColumn<QString>("dhcp");
  QTest::addColumn<QString>("autoConfiguration");
  // va: static address, default route, no IPv6 link-local.
  QTest::newRow("va") << "va"
                      << "veth"
                      << "10.9.0.2"
                      << "255.255.255.0"
                      << "10.9.0.1"
                      << "Disabled"
                      << "Disabled";
  // vb: only another table's default route, which is not the gateway.
  QTest::newRow("vb") << "vb"
                      << "veth"
                      << "10.9.0.1"
                      << "255.255.255.0"
                      << ""
                      << "Disabled"
                      << "Enabled";
  // vc: a lease-bound address (DHCP) and a link-local one (autoconfiguration).
  QTest::newRow("vc") << "vc"
                      << "veth"
                      << "10.20.0.5"
                      << "255.255.0.0"
                      << ""
                      << "Enabled"
                      << "Enabled";
  // An adapter without addresses is still listed, with empty texts.
  QTest::newRow("vd") << "vd"
                      << "veth"
                      << ""
                      << ""
                      << ""
                      << "Disabled"
                      << "Disabled";
  QTest::newRow("br0") << "br0"
                       << "bridge"
                       << ""
                       << ""
                       << ""
                       << "Disabled"
                       << "Disabled";
}

void NetlinkTest::capturedAdapters() {
  QFETCH(QString, name);
  const QList<linuxsources::KernelAdapter> adapters = parseFixture("several");
  // Searched by name, because the position in the list depends on the interface index.
  auto found = std::find_if(adapters.begin(), adapters.end(),
                            [&](const linuxsources::KernelAdapter& a) { return a.info.name == name; });
  QVERIFY(found != adapters.end());
  QTEST(found->kind, "kind");
  QTEST(found->info.ipAddress, "ip");
  QTEST(found->info.subnetMask, "mask");
  QTEST(found->info.defaultGateway, "gateway");
  QTEST(found->info.dhcp, "dhcp");
  QTEST(found->info.autoConfiguration, "autoConfiguration");
  // The parser leaves these two fields empty. In liveNamespace() the adapters from
  // getNetworkAdapters() have both filled in.
  QVERIFY(found->info.description.isEmpty());
  QVERIFY(found->info.linkSpeed.isEmpty());
}

void NetlinkTest::capturedOrderLeavesOutLoopback() {
  QStringList names;
  int previousIndex = 0;
  for (const linuxsources::KernelAdapter& adapter : parseFixture("several")) {
    names << adapter.info.name;
    // Strictly rising from 0, so each index is positive and none appears twice.
    QVERIFY(adapter.index > previousIndex);
    previousIndex = adapter.index;
  }
  // Index order need not be name order; sorting keeps the comparison independent of how the
  // interfaces were numbered.
  names.sort();
  QCOMPARE(names, QStringList({"br0", "va", "vb", "vc", "vd"}));
}

void NetlinkTest::loopbackOnlyGivesNoAdapter() {
  // Without this check a missing fixture would also give an empty list and the test would pass for
  // the wrong reason.
  QVERIFY(!fixture("loopback", "links.bin").isEmpty());
  QVERIFY(parseFixture("loopback").isEmpty());
}

void NetlinkTest::truncatedAnswersAreSafe() {
  // Every cut of the answers parses without reading past its end; the
  // adapters of whole messages before the cut are kept.
  const QByteArray links = fixture("several", "links.bin");
  const QByteArray addresses = fixture("several", "addresses.bin");
  const QByteArray routes = fixture("several", "routes.bin");
  // Netlink aligns messages and attributes to 4 bytes. A step of 7 shares no factor with that, so
  // the cuts fall at each offset within a 4-byte unit, inside headers as well as data. The whole
  // capture has five adapters, so a cut can't give more.
  for (int cut = 0; cut < links.size(); cut += 7)
    QVERIFY(linuxsources::parseRtnetlink(links.left(cut), addresses, routes).size() <= 5);
  // left() returns the whole array once `cut` exceeds its size, so the shorter of the two answers
  // is simply complete from there on. The result is not compared; the calls only have to return.
  for (int cut = 0; cut < addresses.size(); cut += 3)
    linuxsources::parseRtnetlink(links, addresses.left(cut), routes.left(cut));
  // Overwriting one byte in five also damages length and type fields. The same bytes are passed as
  // all three answers, so the address and route parsing also meets messages of the wrong kind.
  QByteArray garbage = links;
  for (int i = 0; i < garbage.size(); i += 5)
    garbage[i] = static_cast<char>(0xff);
  linuxsources::parseRtnetlink(garbage, garbage, garbage);
}

void NetlinkTest::masks_data() {
  QTest::addColumn<int>("prefix");
  QTest::addColumn<QString>("mask");
  // A case of its own: shifting a 32-bit value by 32 is undefined in C++, so a mask made with a
  // plain shift can't be relied on here.
  QTest::newRow("/0") << 0 << "0.0.0.0";
  QTest::newRow("/8") << 8 << "255.0.0.0";
  // 22 bits are two full bytes and the top six bits of the third: 128 + 64 + 32 + 16 + 8 + 4 =
  // 252.
  QTest::newRow("/22") << 22 << "255.255.252.0";
  QTest::newRow("/24") << 24 << "255.255.255.0";
  QTest::newRow("/32") << 32 << "255.255.255.255";
}

void NetlinkTest::masks() {
  QFETCH(int, prefix);
  QTEST(linuxsources::ipv4Mask(prefix), "mask");
}

void NetlinkTest::linkSpeedText() {
  // The leading :: is needed because this slot has the same name and would hide the free function.
  QCOMPARE(::linkSpeedText(10000), QString("10000/10000Mbps"));
  QCOMPARE(::linkSpeedText(1000), QString("1000/1000Mbps"));
}

void NetlinkTest::liveNamespace() {
  // The namespace of netns-adapters.sh: va with a gateway, vb without.
  const QList<NetworkAdapterInfo> adapters = getNetworkAdapters();
  QCOMPARE(adapters.size(), 2);
  // if_nametoindex() returns 0 for an unknown name, which the next line rules out before the two
  // are compared.
  const int va = if_nametoindex("va"), vb = if_nametoindex("vb");
  QVERIFY(va > 0 && vb > 0);
  // The list is sorted by interface index, and either end may have the lower one. The comparison
  // picks the right position, and the name checks below confirm it.
  const NetworkAdapterInfo& first = adapters.at(va < vb ? 0 : 1);
  const NetworkAdapterInfo& second = adapters.at(va < vb ? 1 : 0);
  QCOMPARE(first.name, QString("va"));
  QCOMPARE(first.ipAddress, QString("10.9.0.2"));
  QCOMPARE(first.subnetMask, QString("255.255.255.0"));
  QCOMPARE(first.defaultGateway, QString("10.9.0.1"));
  QCOMPARE(first.dhcp, QString("Disabled"));
  QCOMPARE(first.autoConfiguration, QString("Disabled"));
  QCOMPARE(first.description, QString("veth"));
  QCOMPARE(second.name, QString("vb"));
  QCOMPARE(second.ipAddress, QString("10.9.0.1"));
  QCOMPARE(second.defaultGateway, QString());
  QCOMPARE(second.autoConfiguration, QString("Enabled"));
  // veth reports a fixed link speed.
  QCOMPARE(first.linkSpeed, QString("10000/10000Mbps"));
  QCOMPARE(getLinkSpeed("vb"), QString("10000/10000Mbps"));
  // An unknown adapter gives an empty text, not an error.
  QCOMPARE(getLinkSpeed("no-such-adapter"), QString());
}

QTEST_GUILESS_MAIN(NetlinkTest)
#include "netlink_test.moc"
