// The window's discovery: one search per start, its two signals in order,
// the status codes, and a stop that ends a search at once.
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
  void start() {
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
  void findsAnnouncedSourcesThenReportsNoChange();
  void stopEndsAWaitAtOnce();
};

void TestSourceFinder::findsAnnouncedSourcesThenReportsNoChange() {
  SourceProcess sender;
  QVERIFY2(sender.start({"--name", "Finder Cam", "--count", "2", "--size", "96x54", "--rate", "5"}, 2),
           qPrintable(sender.error()));
  SourceFinder finder(1000);
  Search search(finder);
  // Each search returns on the first change; two announces may take two.
  for (int round = 0; round < 20 && search.names.size() < 2; ++round) {
    search.start();
    QTRY_VERIFY_WITH_TIMEOUT(search.done(), 60000);
    QCOMPARE(search.events, QStringList({"finished", "delivered"}));
  }
  QCOMPARE(search.names.size(), 2);
  QVERIFY(search.names.contains(sender.names().at(0)));
  QVERIFY(search.names.contains(sender.names().at(1)));

  search.start();
  QTRY_VERIFY_WITH_TIMEOUT(search.done(), 60000);
  QCOMPARE(search.events, QStringList({"finished", "delivered"}));
  QCOMPARE(search.code, int(SourceFinder::NoChange));
}

void TestSourceFinder::stopEndsAWaitAtOnce() {
  // An hour's wait on an empty network: only the stop can end it in time.
  SourceFinder finder(3600 * 1000);
  Search search(finder);
  search.start();
  QTRY_VERIFY_WITH_TIMEOUT(search.thread.isRunning(), 60000);
  finder.requestStop();
  QTRY_VERIFY_WITH_TIMEOUT(search.done(), 60000);
  QCOMPARE(search.events, QStringList({"finished", "delivered"}));
  QCOMPARE(search.code, int(SourceFinder::NoChange));
}

QTEST_GUILESS_MAIN(TestSourceFinder)
#include "tst_sourcefinder.moc"
