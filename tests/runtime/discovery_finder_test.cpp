// Finders against real announcing processes and hand-made datagrams, on the
// loopback interface of a network namespace of the test's own.
#include "discoverymessage.h"
#include "finder.h"
#include "multicastlink.h"
#include "tavo_ndi.h"

#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>

using namespace tavo::builtin;

namespace {

// Generous: this machine stalls now and then; nothing here normally takes
// more than a second, expiry about five.
constexpr int kPatienceMs = 30000;

using FinderHandle = std::unique_ptr<NDIlib_find_instance_type, void (*)(NDIlib_find_instance_t)>;

FinderHandle makeFinder(bool showLocal = true) {
  NDIlib_find_create_t settings;
  settings.show_local_sources = showLocal;
  return FinderHandle(NDIlib_find_create_v2(&settings), NDIlib_find_destroy);
}

QStringList names(NDIlib_find_instance_t finder) {
  uint32_t count = 0;
  const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder, &count);
  QStringList out;
  for (uint32_t i = 0; i < count; ++i)
    out << QString::fromUtf8(sources[i].p_ndi_name) + " @ " + QString::fromUtf8(sources[i].p_url_address);
  return out;
}

// Waits until the finder's list is `expected` (in any order).
bool waitForList(NDIlib_find_instance_t finder, QStringList expected, QStringList* last = nullptr) {
  expected.sort();
  QElapsedTimer timer;
  timer.start();
  QStringList current;
  do {
    NDIlib_find_wait_for_sources(finder, 1000);
    current = names(finder);
    current.sort();
    if (current == expected)
      return true;
  } while (timer.elapsed() < kPatienceMs);
  if (last)
    *last = current;
  qWarning() << "finder lists" << current << "instead of" << expected;
  return false;
}

QString local(const char* name) {
  return QString::fromStdString(localHostName()) + " (" + name + ")";
}

// Speaks for a made-up host far away: datagrams sent straight to the group.
class FarHost {
public:
  FarHost()
      : link_(MulticastLink::openLoopback(nullptr)) {}
  bool ok() const { return link_ != nullptr; }

  void announce(uint32_t id, const std::string& name, uint16_t ttl = kMaxTtlSeconds) {
    DiscoveryMessage m;
    m.type = DiscoveryType::Announce;
    m.instance = kInstance;
    m.sourceId = id;
    m.ttlSeconds = ttl;
    m.name = name;
    m.url = "10.1.2.3:" + std::to_string(6000 + id);
    m.hostId = "far-away 0000ffff";
    link_->send(encodeDiscoveryMessage(m));
  }
  void goodbye(uint32_t id) {
    DiscoveryMessage m;
    m.type = DiscoveryType::Goodbye;
    m.instance = kInstance;
    m.sourceId = id;
    link_->send(encodeDiscoveryMessage(m));
  }
  static QString entry(uint32_t id, const char* name) {
    return QString(name) + " @ 10.1.2.3:" + QString::number(6000 + id);
  }

private:
  static constexpr uint64_t kInstance = 0xfa4fa4fa4ull;
  std::unique_ptr<MulticastLink> link_;
};

} // namespace

class DiscoveryFinderTest : public QObject {
  Q_OBJECT

  // Starts the helper; `entries` gets the "NAME @ URL" lines it printed.
  std::unique_ptr<QProcess> startAnnouncer(const QStringList& args, QStringList* entries = nullptr) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(TAVO_DISCOVERY_ANNOUNCER, args);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      while (process->canReadLine()) {
        const QString line = QString::fromUtf8(process->readLine()).trimmed();
        if (line == "ready")
          return process;
        if (entries)
          *entries << line;
      }
      if (timer.elapsed() > kPatienceMs || process->state() == QProcess::NotRunning) {
        qWarning() << "announcer did not start";
        return nullptr;
      }
      process->waitForReadyRead(1000);
    }
  }

private slots:
  void initTestCase() { QVERIFY(NDIlib_initialize()); }

  // Sources of another process appear; they go when it ends, whether it says
  // goodbye or is killed and leaves them to expire.
  void appearAndLeave_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("terminated: goodbye") << int(SIGTERM);
    QTest::newRow("killed: expiry") << int(SIGKILL);
  }
  void appearAndLeave() {
    QFETCH(int, signal);
    FinderHandle finder = makeFinder();
    QVERIFY(finder);
    auto announcer = startAnnouncer({"alpha", "beta"});
    QVERIFY(announcer);
    QVERIFY(waitForList(finder.get(),
                        {local("alpha") + " @ 127.0.0.1:40001", local("beta") + " @ 127.0.0.1:40002"}));
    ::kill(pid_t(announcer->processId()), signal);
    QVERIFY(announcer->waitForFinished(kPatienceMs));
    QVERIFY(waitForList(finder.get(), {}));
  }

  // Loopback discovery needs no MULTICAST flag on lo (real machines and a
  // fresh namespace come without it), and works with it too.
  void loopbackMulticastFlag_data() {
    QTest::addColumn<QString>("flag");
    QTest::newRow("lo without MULTICAST") << "off";
    QTest::newRow("lo with MULTICAST") << "on";
  }
  void loopbackMulticastFlag() {
    QFETCH(QString, flag);
    // Root in the test's own namespace: this changes nothing outside it.
    QCOMPARE(QProcess::execute("ip", {"link", "set", "lo", "multicast", flag}), 0);
    QProcess show;
    show.start("ip", {"-o", "link", "show", "lo"});
    QVERIFY(show.waitForFinished(kPatienceMs));
    QCOMPARE(show.readAll().contains(",MULTICAST"), flag == "on");

    FinderHandle finder = makeFinder();
    QVERIFY(finder);
    QStringList entries;
    auto announcer = startAnnouncer({"flagged"}, &entries);
    QVERIFY(announcer);
    QVERIFY(waitForList(finder.get(), entries));
    QCOMPARE(QProcess::execute("ip", {"link", "set", "lo", "multicast", "off"}), 0);
  }

  // A goodbye removes a source that would otherwise stay ten minutes; an
  // entry no longer renewed expires on its own.
  void goodbyeAndExpiry() {
    FarHost far;
    QVERIFY(far.ok());
    FinderHandle finder = makeFinder();
    far.announce(1, "FAR (stays)");
    const QStringList both{FarHost::entry(2, "FAR (short)"), FarHost::entry(1, "FAR (stays)")}; // sorted
    QElapsedTimer timer;
    timer.start();
    QStringList seen;
    while (seen != both && timer.elapsed() < kPatienceMs) {
      far.announce(2, "FAR (short)", 2); // renewed until seen
      NDIlib_find_wait_for_sources(finder.get(), 500);
      seen = names(finder.get());
      seen.sort();
    }
    QCOMPARE(seen, both);
    QVERIFY(waitForList(finder.get(), {FarHost::entry(1, "FAR (stays)")}));
    far.goodbye(1);
    QVERIFY(waitForList(finder.get(), {}));
  }

  void waitSemantics() {
    FarHost far;
    FinderHandle finder = makeFinder();
    QVERIFY(!NDIlib_find_wait_for_sources(finder.get(), 0)); // empty, as last delivered (never)

    far.announce(1, "FAR (one)");
    QVERIFY(NDIlib_find_wait_for_sources(finder.get(), kPatienceMs));
    // Not yet fetched: the list still differs, so every wait is true at once.
    QVERIFY(NDIlib_find_wait_for_sources(finder.get(), 0));
    QVERIFY(NDIlib_find_wait_for_sources(finder.get(), 0));
    QCOMPARE(names(finder.get()), QStringList{FarHost::entry(1, "FAR (one)")});

    // Unchanged, even though renewed meanwhile: false, after the timeout.
    QElapsedTimer timer;
    timer.start();
    far.announce(1, "FAR (one)");
    QVERIFY(!NDIlib_find_wait_for_sources(finder.get(), 1500));
    QVERIFY(timer.elapsed() >= 1500);

    // The array lives until the next fetch, whatever happens meanwhile.
    uint32_t count = 0;
    const NDIlib_source_t* kept = NDIlib_find_get_current_sources(finder.get(), &count);
    QCOMPARE(count, 1u);
    const QByteArray keptName = kept[0].p_ndi_name;
    // A change that arrives during a wait ends it.
    std::thread later([&far] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      far.goodbye(1);
    });
    const bool changed = NDIlib_find_wait_for_sources(finder.get(), kPatienceMs);
    later.join();
    QVERIFY(changed);
    QCOMPARE(QByteArray(kept[0].p_ndi_name), keptName);
    QCOMPARE(QByteArray(kept[0].p_url_address), QByteArray("10.1.2.3:6001"));

    // All gone: a valid pointer with count 0.
    const NDIlib_source_t* none = NDIlib_find_get_current_sources(finder.get(), &count);
    QVERIFY(none != nullptr);
    QCOMPARE(count, 0u);
  }

  void showLocalSources() {
    FarHost far;
    auto announcer = startAnnouncer({"here"});
    QVERIFY(announcer);
    const QStringList both{local("here") + " @ 127.0.0.1:40001", FarHost::entry(3, "FAR (there)")};
    FinderHandle all = makeFinder(true);
    FinderHandle remote = makeFinder(false);
    FinderHandle defaults(NDIlib_find_create_v2(nullptr), NDIlib_find_destroy);
    QVERIFY(all && remote && defaults);
    far.announce(3, "FAR (there)"); // once a finder listens: nobody keeps a table before
    QVERIFY(waitForList(all.get(), both));
    QVERIFY(waitForList(defaults.get(), both));
    QVERIFY(waitForList(remote.get(), {FarHost::entry(3, "FAR (there)")}));
    far.goodbye(3);
    announcer->terminate();
    QVERIFY(announcer->waitForFinished(kPatienceMs));
    QVERIFY(waitForList(all.get(), {}));
  }

  // Finders made, used and destroyed from many threads while sources come
  // and go; each array read whole before the next fetch.
  void manyFindersManyThreads() {
    FarHost far;
    std::atomic<bool> running{true};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        FinderHandle shared = makeFinder(t % 2 == 0);
        while (running) {
          FinderHandle own = makeFinder(t % 2 == 1);
          for (NDIlib_find_instance_t f : {shared.get(), own.get()}) {
            NDIlib_find_wait_for_sources(f, 50);
            uint32_t count = 0;
            const NDIlib_source_t* s = NDIlib_find_get_current_sources(f, &count);
            for (uint32_t i = 0; i < count; ++i)
              if (!s || std::strncmp(s[i].p_ndi_name, "FAR (", 5) != 0 || !s[i].p_url_address)
                ++bad;
          }
        }
      });
    for (int round = 0; round < 200; ++round) {
      far.announce(uint32_t(round % 16 + 1), "FAR (churn " + std::to_string(round) + ")");
      if (round % 3 == 0)
        far.goodbye(uint32_t((round + 7) % 16 + 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    running = false;
    for (auto& t : threads)
      t.join();
    QCOMPARE(bad.load(), 0);
    for (uint32_t id = 1; id <= 16; ++id)
      far.goodbye(id);
  }

  // Real senders of another process: found under their full names at the
  // address they listen on, and a receiver made from what the finder
  // returned gets their video.
  void realSenders() {
    FinderHandle finder = makeFinder();
    QStringList entries;
    auto senders = startAnnouncer({"--senders", "cam 1", "cam 2"}, &entries);
    QVERIFY(senders);
    QCOMPARE(entries.size(), 2);
    QVERIFY(entries[0].startsWith(local("cam 1") + " @ 127.0.0.1:"));
    QVERIFY(waitForList(finder.get(), entries));

    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder.get(), &count);
    QCOMPARE(count, 2u);
    NDIlib_recv_create_v3_t settings;
    settings.source_to_connect_to = sources[1];
    NDIlib_recv_instance_t receiver = NDIlib_recv_create_v3(&settings);
    QVERIFY(receiver);
    NDIlib_frame_type_e type = NDIlib_frame_type_none;
    NDIlib_video_frame_v2_t video;
    for (int i = 0; i < 30 && type != NDIlib_frame_type_video && type != NDIlib_frame_type_error; ++i)
      type = NDIlib_recv_capture_v2(receiver, &video, nullptr, nullptr, 1000);
    QCOMPARE(int(type), int(NDIlib_frame_type_video));
    QCOMPARE(video.xres, 64);
    NDIlib_recv_free_video_v2(receiver, &video);
    NDIlib_recv_destroy(receiver);

    senders->terminate();
    QVERIFY(senders->waitForFinished(kPatienceMs));
    QVERIFY(waitForList(finder.get(), {}));
  }

  void nullFinder() {
    uint32_t count = 7;
    QVERIFY(!NDIlib_find_wait_for_sources(nullptr, 10));
    QVERIFY(NDIlib_find_get_current_sources(nullptr, &count) == nullptr);
    QCOMPARE(count, 0u);
    NDIlib_find_destroy(nullptr);
    // A destroyed or foreign handle is refused the same way, never followed.
    NDIlib_find_instance_t gone = NDIlib_find_create_v2(nullptr);
    QVERIFY(gone);
    NDIlib_find_destroy(gone);
    int notAFinder = 0;
    for (NDIlib_find_instance_t handle : {gone, reinterpret_cast<NDIlib_find_instance_t>(&notAFinder)}) {
      count = 7;
      QVERIFY(!NDIlib_find_wait_for_sources(handle, 10));
      QVERIFY(NDIlib_find_get_current_sources(handle, &count) == nullptr);
      QCOMPARE(count, 0u);
      NDIlib_find_destroy(handle);
    }
  }
};

QTEST_GUILESS_MAIN(DiscoveryFinderTest)
#include "discovery_finder_test.moc"
