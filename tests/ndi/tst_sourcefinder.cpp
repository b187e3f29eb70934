// The window's discovery: one search per start, its two signals in order,
// full and following searches, the status codes, and a stop or cancel that
// ends a search at once.
#include "ndi/sourcefinder.h"
#include "sourceprocess.h"

#include <QThread>
#include <QtTest>

namespace {

// One search on a thread of its own, as the window runs it; records, in this
// thread, the order of the two signals and what was delivered.
struct Search {
  explicit Search(SourceFinder& finder) {
    finder.moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, &finder, &SourceFinder::start);
    QObject::connect(&finder, &SourceFinder::finished, &thread, &QThread::quit);
    QObject::connect(&finder, &SourceFinder::finished, &thread, [this] { events << "finished"; });
    QObject::connect(&finder, &SourceFinder::didFindNIDSources, &thread,
                     [this](const NDIlib_source_t* sources, int no) {
                       events << "delivered";
                       code = no;
                       for (int i = 0; sources && i < no; ++i)
                         names << QString::fromUtf8(sources[i].p_ndi_name);
                     });
  }
  ~Search() {
    thread.quit();
    thread.wait();
  }
  void start(SourceFinder& finder, SourceFinder::Kind kind) {
    finder.setNextSearch(kind);
    events.clear();
    names.clear();
    code = -1;
    thread.start(QThread::InheritPriority);
  }
  bool done() const { return events.size() == 2 && thread.isFinished(); }

  QThread thread;
  QStringList events;
  QStringList names;
  int code = -1;
};

} // namespace

class TestSourceFinder : public QObject {
  Q_OBJECT

private slots:
  void fullSearchDeliversTheSettledList();
  void followingSearchDeliversChangesOnly();
  void stopAndCancelEndAWaitAtOnce();

private:
  // Runs one search to its end.
  static void run(Search& search, SourceFinder& finder, SourceFinder::Kind kind) {
    search.start(finder, kind);
    QTRY_VERIFY_WITH_TIMEOUT(search.done(), 60000);
    QCOMPARE(search.events, QStringList({"finished", "delivered"}));
  }
};

void TestSourceFinder::fullSearchDeliversTheSettledList() {
  // Three processes announce on their own schedules; one search sees them all.
  SourceProcess senders[3];
  for (int i = 0; i < 3; ++i)
    QVERIFY2(senders[i].start({"--name", QString("Finder Cam %1").arg(i), "--size", "96x54", "--rate", "5"}),
             qPrintable(senders[i].error()));
  SourceFinder finder;
  Search search(finder);
  run(search, finder, SourceFinder::Kind::Full);
  QCOMPARE(search.code, 3);
  for (const SourceProcess& sender : senders)
    QVERIFY2(search.names.contains(sender.names().at(0)), qPrintable(search.names.join(", ")));
  // Unchanged, a full search delivers the list again.
  run(search, finder, SourceFinder::Kind::Full);
  QCOMPARE(search.code, 3);
}

void TestSourceFinder::followingSearchDeliversChangesOnly() {
  SourceProcess first;
  QVERIFY2(first.start({"--name", "Follow Cam A", "--size", "96x54", "--rate", "5"}),
           qPrintable(first.error()));
  SourceFinder finder(1000);
  Search search(finder);
  for (int round = 0; round < 60 && !search.names.contains(first.names().at(0)); ++round)
    run(search, finder, SourceFinder::Kind::Follow);
  QVERIFY(search.names.contains(first.names().at(0)));
  run(search, finder, SourceFinder::Kind::Follow);
  QCOMPARE(search.code, int(SourceFinder::NoChange));

  SourceProcess second;
  QVERIFY2(second.start({"--name", "Follow Cam B", "--size", "96x54", "--rate", "5"}),
           qPrintable(second.error()));
  for (int round = 0; round < 60 && !search.names.contains(second.names().at(0)); ++round)
    run(search, finder, SourceFinder::Kind::Follow);
  QCOMPARE(search.code, 2);
  second.stop(); // says goodbye
  for (int round = 0; round < 60 && search.code != 1; ++round)
    run(search, finder, SourceFinder::Kind::Follow);
  QCOMPARE(search.names, QStringList{first.names().at(0)});
}

void TestSourceFinder::stopAndCancelEndAWaitAtOnce() {
  // An hour's wait on an empty network: only a cancel or stop can end it in time.
  SourceFinder finder(3600 * 1000);
  Search search(finder);
  for (bool cancel : {true, true, false}) {
    search.start(finder, SourceFinder::Kind::Full);
    QTRY_VERIFY_WITH_TIMEOUT(search.thread.isRunning(), 60000);
    if (cancel)
      finder.cancelSearch();
    else
      finder.requestStop();
    QTRY_VERIFY_WITH_TIMEOUT(search.done(), 60000);
    QCOMPARE(search.events, QStringList({"finished", "delivered"}));
    QCOMPARE(search.code, int(SourceFinder::NoChange));
  }
}

QTEST_GUILESS_MAIN(TestSourceFinder)
#include "tst_sourcefinder.moc"
