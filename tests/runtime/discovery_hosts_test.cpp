// Discovery between hosts: runs inside hosts.sh (three namespaced
// hosts h1..h3 on one bridge, 10.77.0.N), with real tavo-source senders,
// finders (discovery_probe) and the tavo-discovery server on them.
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

constexpr int kPatienceMs = 30000;

// A program running on one of the hosts, its output collected line by line.
class HostProcess {
public:
  HostProcess(const QString& host, const QString& program, const QStringList& args,
              const QMap<QString, QString>& env) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("TAVO_NDI_MULTICAST");
    environment.remove("TAVO_NDI_DISCOVERY");
    environment.insert("TAVO_NDI_CODEC", "raw");
    for (auto it = env.begin(); it != env.end(); ++it)
      environment.insert(it.key(), it.value());
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(qEnvironmentVariable("TAVO_NETNS_HOSTS"), QStringList{"on", host, program} + args);
  }
  ~HostProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(kPatienceMs))
        process_.kill();
      process_.waitForFinished(kPatienceMs);
    }
  }

  // Waits until a line matching `pattern` has been printed; returns it. The
  // next wait looks at the lines after it.
  QString waitForLine(const QRegularExpression& pattern, int timeoutMs = kPatienceMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      for (int i = seen_; i < lines_.size(); ++i)
        if (pattern.match(lines_[i]).hasMatch()) {
          seen_ = i + 1;
          return lines_[i];
        }
      seen_ = lines_.size();
      if (timer.elapsed() > timeoutMs || process_.state() == QProcess::NotRunning)
        return {};
      process_.waitForReadyRead(500);
      while (process_.canReadLine())
        lines_ << QString::fromUtf8(process_.readLine()).trimmed();
    }
  }
  void rewind() { seen_ = 0; }

  // discovery_probe: waits until a list it prints satisfies `done`; returns
  // that list, or the last one printed when none did in time.
  QStringList waitForList(const std::function<bool(const QStringList&)>& done) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kPatienceMs) {
      const QString header = waitForLine(QRegularExpression("^list \\d+$"), 1000);
      if (header.isEmpty())
        continue;
      const int count = header.mid(5).toInt();
      const int at = seen_ - 1; // the header just found
      while (lines_.size() < at + 1 + count && process_.waitForReadyRead(kPatienceMs))
        while (process_.canReadLine())
          lines_ << QString::fromUtf8(process_.readLine()).trimmed();
      last_ = lines_.mid(at + 1, count);
      seen_ = at + 1 + count;
      if (done(last_))
        return last_;
    }
    return last_;
  }

  const QStringList& lines() const { return lines_; }
  void kill() { ::kill(pid_t(process_.processId()), SIGKILL); }

private:
  QProcess process_;
  QStringList lines_;
  int seen_ = 0;
  QStringList last_;
};

bool hasSource(const QStringList& list, const QString& name, const QString& address) {
  const QRegularExpression entry("^" + QRegularExpression::escape(name + " @ " + address + ":") + "\\d+$");
  return std::any_of(list.begin(), list.end(), [&](const QString& l) { return entry.match(l).hasMatch(); });
}

// Every list a discovery_probe printed, in order.
QVector<QStringList> listsIn(const QStringList& lines) {
  QVector<QStringList> lists;
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].startsWith("list ")) {
      const int count = lines[i].mid(5).toInt();
      lists.append(lines.mid(i + 1, count));
      i += count;
    }
  return lists;
}

std::unique_ptr<HostProcess> startSource(const QString& host, const QString& name,
                                         const QMap<QString, QString>& env) {
  auto source = std::make_unique<HostProcess>(
      host, TAVO_SOURCE, QStringList{"--name", name, "--size", "320x180", "--codec", "raw"}, env);
  // Seen by its own finder over loopback: announced.
  if (source->waitForLine(QRegularExpression("^announced: ")).isEmpty())
    qWarning() << "source" << name << "on" << host << "did not announce";
  return source;
}

} // namespace

class DiscoveryHostsTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("TAVO_NETNS_HOSTS"), "run me in hosts.sh"); }

  // A finder on h3 finds the sources of h1 and h2 at their LAN addresses and
  // receives from them, as long as they announce beyond loopback; a killed
  // one expires. Without TAVO_NDI_MULTICAST the sources stay on their hosts.
  void multicast_data() {
    QTest::addColumn<QString>("sourcesSetting");
    QTest::newRow("every interface") << "1";
    QTest::newRow("by name") << "eth0";
    QTest::newRow("off: nothing leaves the host") << "";
  }
  void multicast() {
    QFETCH(QString, sourcesSetting);
    const bool sourcesMulticast = !sourcesSetting.isEmpty();
    const QMap<QString, QString> on{{"TAVO_NDI_MULTICAST", "1"}};
    const QMap<QString, QString> sourceEnv =
        sourcesMulticast ? QMap<QString, QString>{{"TAVO_NDI_MULTICAST", sourcesSetting}}
                         : QMap<QString, QString>{};
    HostProcess probe("h3", TAVO_DISCOVERY_PROBE, {"--receive"}, on);
    auto one = startSource("h1", "one", sourceEnv);
    auto two = startSource("h2", "two", sourceEnv);

    if (sourcesMulticast) {
      const QStringList list = probe.waitForList([](const QStringList& l) {
        return hasSource(l, "H1 (one)", "10.77.0.1") && hasSource(l, "H2 (two)", "10.77.0.2");
      });
      QVERIFY2(hasSource(list, "H1 (one)", "10.77.0.1") && hasSource(list, "H2 (two)", "10.77.0.2"),
               qPrintable(list.join(", ")));
      QCOMPARE(list.size(), 2);
      probe.rewind();
      QVERIFY(!probe.waitForLine(QRegularExpression("^received H1 \\(one\\) 320x180$")).isEmpty());
      probe.rewind();
      QVERIFY(!probe.waitForLine(QRegularExpression("^received H2 \\(two\\) 320x180$")).isEmpty());

      // H1 leaves; H2 stays (a list between two of its late announces may
      // lack it for a moment on a loaded machine).
      one->kill();
      const QStringList after = probe.waitForList([](const QStringList& l) {
        return !hasSource(l, "H1 (one)", "10.77.0.1") && hasSource(l, "H2 (two)", "10.77.0.2");
      });
      QCOMPARE(after.size(), 1);
      QVERIFY(hasSource(after, "H2 (two)", "10.77.0.2"));
    } else {
      // Both announce on their own hosts (seen there); after well over an
      // announce period and an expiry the far finder still has nothing.
      const QString found = probe.waitForLine(QRegularExpression("^list [1-9]"), 12000);
      QVERIFY2(found.isEmpty(), qPrintable(probe.lines().join(", ")));
    }
  }

  // The discovery server on h1 serves the sources of h2 and h3 to a finder
  // on h1, multicast off everywhere; a killed sender leaves at once.
  void server() {
    HostProcess server("h1", TAVO_DISCOVERY, {"--listen", "0.0.0.0:5959"}, {});
    QVERIFY(!server.waitForLine(QRegularExpression("^tavo-discovery: listening on 0.0.0.0:5959$")).isEmpty());
    const QMap<QString, QString> useServer{{"TAVO_NDI_DISCOVERY", "10.77.0.1"}};
    auto two = startSource("h2", "two", useServer);
    auto three = startSource("h3", "three", useServer);
    HostProcess probe("h1", TAVO_DISCOVERY_PROBE, {"--receive"}, {{"TAVO_NDI_DISCOVERY", "127.0.0.1:5959"}});

    const QStringList list = probe.waitForList([](const QStringList& l) {
      return hasSource(l, "H2 (two)", "10.77.0.2") && hasSource(l, "H3 (three)", "10.77.0.3");
    });
    QVERIFY2(hasSource(list, "H2 (two)", "10.77.0.2") && hasSource(list, "H3 (three)", "10.77.0.3"),
             qPrintable(list.join(", ")));
    QCOMPARE(list.size(), 2);
    probe.rewind();
    QVERIFY(!probe.waitForLine(QRegularExpression("^received H2 \\(two\\) 320x180$")).isEmpty());
    probe.rewind();
    QVERIFY(!probe.waitForLine(QRegularExpression("^received H3 \\(three\\) 320x180$")).isEmpty());

    two->kill();
    const QStringList after = probe.waitForList([](const QStringList& l) {
      return !hasSource(l, "H2 (two)", "10.77.0.2") && hasSource(l, "H3 (three)", "10.77.0.3");
    });
    QCOMPARE(after.size(), 1);
    QVERIFY(hasSource(after, "H3 (three)", "10.77.0.3"));
  }

  // Another host names the receiving host (h3) in every spelling the
  // resolver takes, by multicast, through a server elsewhere or through a
  // server on the receiving host itself: none of it is listed, while what
  // names other hosts is, in plain spelling.
  void hostileAddresses_data() {
    QTest::addColumn<QString>("serverHost"); // empty: multicast
    QTest::newRow("LAN multicast") << "";
    QTest::newRow("discovery server on another host") << "h1";
    QTest::newRow("discovery server on the receiving host") << "h3";
  }
  void hostileAddresses() {
    QFETCH(QString, serverHost);
    const QStringList urls{
        "127.0.0.1:22",  "127.1:22",      "2130706433:22", "0:22",     "0177.0.0.1:22",
        "0x7f000001:22", "127.0.0.1.:22", "localhost:22",  "[::1]:22", "[::ffff:127.0.0.1]:22",
        "10.77.0.3:22",  "h3:22"};
    QStringList items;
    for (int i = 0; i < urls.size(); ++i)
      items << QString("BAD (%1)=%2").arg(i).arg(urls[i]);
    items << "GOOD (plain)=10.77.0.2:5960"
          << "GOOD (hex)=0x0a4d0002:5961";
    std::unique_ptr<HostProcess> server;
    QMap<QString, QString> probeEnv{{"TAVO_NDI_MULTICAST", "1"}};
    QStringList spooferArgs{"eth0"};
    if (!serverHost.isEmpty()) {
      server = std::make_unique<HostProcess>(
          serverHost, TAVO_DISCOVERY, QStringList{"--listen", "0.0.0.0:5959"}, QMap<QString, QString>{});
      QVERIFY(!server->waitForLine(QRegularExpression("^tavo-discovery: listening")).isEmpty());
      const QString address = serverHost == "h1" ? "10.77.0.1" : "10.77.0.3";
      probeEnv = {{"TAVO_NDI_DISCOVERY", serverHost == "h3" ? "127.0.0.1" : address}};
      spooferArgs = QStringList{"--server", address + ":5959"};
    }
    HostProcess spoofer("h2", TAVO_DISCOVERY_SPOOFER, spooferArgs + items, {});
    QVERIFY(!spoofer.waitForLine(QRegularExpression("^ready$")).isEmpty());
    HostProcess probe("h3", TAVO_DISCOVERY_PROBE, {}, probeEnv);
    // The good ones come last: once they are listed, every bad one was heard.
    const QStringList good{"GOOD (plain) @ 10.77.0.2:5960", "GOOD (hex) @ 10.77.0.2:5961"};
    const QStringList list = probe.waitForList([&](const QStringList& l) {
      return std::all_of(good.begin(), good.end(), [&](const QString& g) { return l.contains(g); });
    });
    QCOMPARE(list, good);
  }

  // A host whose own source a server on another host lists too: listed once,
  // through loopback, at the loopback address.
  void ownSourceAlsoOnARemoteServer() {
    HostProcess server("h1", TAVO_DISCOVERY, {"--listen", "0.0.0.0:5959"}, {});
    QVERIFY(!server.waitForLine(QRegularExpression("^tavo-discovery: listening")).isEmpty());
    const QMap<QString, QString> useServer{{"TAVO_NDI_DISCOVERY", "10.77.0.1"}};
    auto two = startSource("h2", "two", useServer);
    HostProcess far("h3", TAVO_DISCOVERY_PROBE, {}, useServer);
    const auto listedFar = [](const QStringList& l) { return hasSource(l, "H2 (two)", "10.77.0.2"); };
    QVERIFY(listedFar(far.waitForList(listedFar))); // the server has it
    HostProcess own("h2", TAVO_DISCOVERY_PROBE, {"--receive"}, useServer);
    const QStringList list = own.waitForList([](const QStringList& l) { return !l.isEmpty(); });
    QCOMPARE(list.size(), 1);
    QVERIFY2(hasSource(list, "H2 (two)", "127.0.0.1"), qPrintable(list.join(", ")));
    own.rewind();
    QVERIFY(!own.waitForLine(QRegularExpression("^received H2 \\(two\\) 320x180$")).isEmpty());
  }

  // A host that hears a source's instance and id announces it pointing to
  // itself and forges its goodbye, again and again: on a third host the
  // source stays listed where it is, in every list, however often forged.
  void forgedGoodbye() {
    const QMap<QString, QString> on{{"TAVO_NDI_MULTICAST", "1"}};
    HostProcess probe("h3", TAVO_DISCOVERY_PROBE, {}, on);
    auto one = startSource("h1", "one", on);
    const auto listed = [](const QStringList& l) { return hasSource(l, "H1 (one)", "10.77.0.1"); };
    QVERIFY(listed(probe.waitForList(listed)));
    HostProcess spoofer("h2", TAVO_DISCOVERY_SPOOFER, {"--forge", "eth0"}, {});
    QVERIFY(!spoofer.waitForLine(QRegularExpression("^ready$")).isEmpty());
    // Datagrams of one sender arrive in order: MARK (3) comes after the
    // third forged goodbye.
    const QRegularExpression third("^MARK \\(3\\) @ 10\\.77\\.0\\.2:1$");
    QVERIFY(probe.waitForList([&](const QStringList& l) { return l.indexOf(third) >= 0; }).indexOf(third) >=
            0);
    const QVector<QStringList> lists = listsIn(probe.lines());
    auto first = std::find_if(lists.begin(), lists.end(), listed);
    QVERIFY(first != lists.end());
    for (auto it = first; it != lists.end(); ++it)
      QVERIFY2(listed(*it) && it->filter("H1 (one)").size() == 1, qPrintable(it->join(", ")));
  }

  // A stranger on h2 tries to take every slot of a source on h1: bare
  // connects opened again as they are dropped, hellos that then read
  // nothing, or hellos for metadata only, which hold their slot for good.
  // It gets the slots of one address and is refused beyond them, while a
  // receiver on h3 gets frames; a receiver on h2 itself is refused and told
  // why.
  void heldConnections_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("bare connects") << "bare";
    QTest::newRow("hellos that read nothing") << "hello";
    QTest::newRow("hellos for metadata only") << "quiet";
  }
  void heldConnections() {
    QFETCH(QString, mode);
    const QMap<QString, QString> on{{"TAVO_NDI_MULTICAST", "1"}};
    auto one = startSource("h1", "one", on);
    const QStringList announced = one->lines().filter(QRegularExpression("^announced: "));
    QVERIFY(!announced.isEmpty());
    const QString url = "10.77.0.1:" + announced.first().section(':', -1);
    HostProcess taker("h2", TAVO_SLOT_TAKER, {url, "128", mode}, {});
    QVERIFY(!taker.waitForLine(QRegularExpression("^refused 2$")).isEmpty());
    HostProcess honest("h3", TAVO_DISCOVERY_PROBE, {"--receive"}, on);
    QVERIFY(!honest.waitForLine(QRegularExpression("^received H1 \\(one\\) 320x180$")).isEmpty());
    if (mode != "quiet")
      return; // its slots free themselves now and then: a receiver there may get one
    taker.rewind();
    QVERIFY(!taker.waitForLine(QRegularExpression("^accepted 16$")).isEmpty());
    HostProcess starved("h2", TAVO_DISCOVERY_PROBE, {"--receive"}, on);
    QVERIFY(!starved.waitForLine(QRegularExpression("^unreceived H1 \\(one\\) \\(refused 2\\)$")).isEmpty());
  }

  // The server goes away and comes back: its list goes with it, and senders
  // and finders reconnect on their own.
  void serverRestart() {
    const QStringList listen{"--listen", "0.0.0.0:5959"};
    auto server = std::make_unique<HostProcess>("h1", TAVO_DISCOVERY, listen, QMap<QString, QString>{});
    QVERIFY(!server->waitForLine(QRegularExpression("^tavo-discovery: listening")).isEmpty());
    auto two = startSource("h2", "two", {{"TAVO_NDI_DISCOVERY", "10.77.0.1:5959"}});
    HostProcess probe("h3", TAVO_DISCOVERY_PROBE, {}, {{"TAVO_NDI_DISCOVERY", "10.77.0.1"}});
    auto present = [](const QStringList& l) { return hasSource(l, "H2 (two)", "10.77.0.2"); };
    QVERIFY(present(probe.waitForList(present)));

    server->kill();
    server.reset();
    QVERIFY(probe.waitForList([](const QStringList& l) { return l.isEmpty(); }).isEmpty());
    server = std::make_unique<HostProcess>("h1", TAVO_DISCOVERY, listen, QMap<QString, QString>{});
    QVERIFY(!server->waitForLine(QRegularExpression("^tavo-discovery: listening")).isEmpty());
    QVERIFY(present(probe.waitForList(present)));
  }
};

QTEST_GUILESS_MAIN(DiscoveryHostsTest)
#include "discovery_hosts_test.moc"
