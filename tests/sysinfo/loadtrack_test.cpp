// The load sampler: CPU load from /proc/stat samples, the GPU drivers' sum,
// and how the loop ends.
#include "sysinfo/linuxsources.h"
#include "sysinfo/loadtrack.h"

#include <QDir>
#include <QFile>
#include <QPair>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// Checks the load figures from the bottom up: first the parsing and arithmetic on fixed text, then
// the GPU sum over a made-up sysfs tree, and last the running sampler. The arithmetic tests need
// no thread, since a load is worked out from two parsed samples. The sampler tests rely on
// `running` being set before start() is entered, because start() ends at once without it. One of
// them calls start() directly; the other runs it in a second thread and receives its signals in
// the test's own thread.
class LoadTrackTest : public QObject {
  Q_OBJECT

private slots:
  void cpuLoad_data();
  void cpuLoad();
  void procStatErrors();
  void gpuSum_data();
  void gpuSum();
  void notRunningEndsAtOnce();
  void stopEndsAfterOneMoreSample();
};

void LoadTrackTest::cpuLoad_data() {
  QTest::addColumn<QByteArray>("first");
  QTest::addColumn<QByteArray>("second");
  // The load is the busy share of the time between two samples, where idle and iowait count as not
  // busy. In this row the totals are 1000 and 1200 and the idle sums 850 and 970, so 200 - 120 =
  // 80 of 200 are busy, which is 40 %. The cpu0 line must not be added.
  QTest::addColumn<int>("load");
  // user nice system idle iowait irq softirq steal guest guest_nice
  QTest::newRow("40 %") << QByteArray("cpu  100 0 50 800 50 0 0 0 0 0\ncpu0 1 2 3 4\n")
                        << QByteArray("cpu  160 0 70 900 70 0 0 0 0 0\n") << 40;
  // Of 200 units 117 are idle, so 83 / 200 = 41.5 %, which is cut to 41 and not rounded to 42.
  QTest::newRow("41.5 % truncates") << QByteArray("cpu  100 0 50 800 50 0 0 0 0 0\n")
                                    << QByteArray("cpu  163 0 70 883 84 0 0 0 0 0\n") << 41;
  QTest::newRow("guest time is in user already") << QByteArray("cpu  100 0 0 100 0 0 0 0 100 0\n")
                                                 << QByteArray("cpu  200 0 0 100 0 0 0 0 200 0\n") << 100;
  QTest::newRow("irq, softirq and steal are busy")
      << QByteArray("cpu  0 0 0 0 0 0 0 0\n") << QByteArray("cpu  0 0 0 50 0 10 20 20\n") << 50;
  // The totals do not differ, so there is nothing to divide by; the load is then defined as 0.
  QTest::newRow("no time passed") << QByteArray("cpu  1 2 3 4 5 6 7 8\n")
                                  << QByteArray("cpu  1 2 3 4 5 6 7 8\n") << 0;
  // The fields after idle are absent and add nothing: 20 of 100 units are busy.
  QTest::newRow("older kernel, four fields")
      << QByteArray("cpu 10 0 10 80\n") << QByteArray("cpu 20 0 20 160\n") << 20;
}

void LoadTrackTest::cpuLoad() {
  QFETCH(QByteArray, first);
  QFETCH(QByteArray, second);
  platform::CpuTimes a, b;
  QVERIFY(linuxsources::parseProcStat(first, a));
  QVERIFY(linuxsources::parseProcStat(second, b));
  QTEST(platform::cpuLoadPercent(a, b), "load");
}

void LoadTrackTest::procStatErrors() {
  platform::CpuTimes times;
  QVERIFY(!linuxsources::parseProcStat("", times));
  // A line for a single processor does not stand in for the "cpu" line of the whole machine.
  QVERIFY(!linuxsources::parseProcStat("cpu0 1 2 3 4\n", times));
  QVERIFY(!linuxsources::parseProcStat("cpu 1 x 3 4\n", times));
  QVERIFY(!linuxsources::parseProcStat("cpu 1 2\n", times));
}

void LoadTrackTest::gpuSum_data() {
  QTest::addColumn<QStringList>("files"); // "path=content"
  QTest::addColumn<int>("sum");
  QTest::newRow("three engines at 60 %")
      << QStringList{"class/drm/card0/device/gpu_busy_percent=60\n",
                     "class/drm/card1/device/gpu_busy_percent=60\n",
                     "class/drm/card2/device/gpu_busy_percent=60\n",
                     // A render node and a connector lead to the same device.
                     "class/drm/renderD128/device/gpu_busy_percent=60\n",
                     "class/drm/card0-DP-1/status=connected\n"}
      << 180;
  // The number is read up to its suffix, " %" or "@...Hz": 25 + 37 = 62. The dmc device is in
  // devfreq too, but its 80 must stay out of the sum.
  QTest::newRow("Adreno and a devfreq GPU") << QStringList{"class/kgsl/kgsl-3d0/gpu_busy_percentage=25 %\n",
                                                           "class/devfreq/ff9a0000.gpu/load=37@800000000Hz\n",
                                                           "class/devfreq/dmc/load=80@528000000Hz\n"}
                                            << 62;
  QTest::newRow("no driver reports") << QStringList{"class/drm/card0/device/vendor=0x8086\n"} << 0;
  QTest::newRow("no sysfs") << QStringList{} << 0;
}

void LoadTrackTest::gpuSum() {
  QFETCH(QStringList, files);
  QTemporaryDir root;
  QVERIFY(root.isValid());
  for (const QString& entry : files) {
    const QString path = root.filePath(entry.section('=', 0, 0));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content is everything after the first '='. The file is closed when `file` goes out of
    // scope, so the data is on disk before sysfsGpuBusy() reads it.
    file.write(entry.section('=', 1).toUtf8());
  }
  QTEST(linuxsources::sysfsGpuBusy(root.path()), "sum");
}

void LoadTrackTest::notRunningEndsAtOnce() {
  LoadTrack track;
  QSignalSpy samples(&track, &LoadTrack::gpuCpuLoad);
  QSignalSpy ended(&track, &LoadTrack::terminate);
  // A direct call in this thread: start() has returned before the counts are read.
  track.start();
  QCOMPARE(ended.count(), 1);
  QCOMPARE(samples.count(), 0);
}

void LoadTrackTest::stopEndsAfterOneMoreSample() {
  auto* track = new LoadTrack;
  QThread thread;
  connect(&thread, &QThread::started, track, &LoadTrack::start);
  // Direct, so that quit() runs in the sampler's thread and does not wait for this thread's event
  // loop, which thread.wait() below blocks.
  connect(track, &LoadTrack::terminate, &thread, &QThread::quit, Qt::DirectConnection);
  // Received here, in this thread, as the chart receives them.
  QList<QPair<int, int>> samples;
  int ended = 0;
  // `this` lives in the test's thread, so these calls are queued and run here while the event loop
  // turns. `samples` and `ended` therefore need no lock.
  connect(track, &LoadTrack::gpuCpuLoad, this, [&](int cpu, int gpu) { samples.append({cpu, gpu}); });
  connect(track, &LoadTrack::terminate, this, [&] { ++ended; });
  track->moveToThread(&thread);
  track->running = true;
  thread.start();

  QTRY_VERIFY_WITH_TIMEOUT(samples.size() >= 2, 60000);
  // The first pass has one sample of the CPU times only.
  QCOMPARE(samples.at(0).first, 0);
  for (const auto& sample : samples) {
    QVERIFY(sample.first >= 0 && sample.first <= 100);
    // No upper bound, because the GPU value is a sum over devices and can pass 100, as the 180 in
    // gpuSum_data() shows.
    QVERIFY(sample.second >= 0);
  }
  // Stopped in its pause, the sampler is woken, reports the pass in progress
  // and ends; stopped between passes, it ends without one.
  const int before = samples.size();
  track->stop();
  QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 60000);
  QVERIFY(thread.wait(60000));
  // Delivers signals still queued when the thread ended, so that a late sample or a second
  // terminate() would be counted.
  QCoreApplication::processEvents();
  QVERIFY(samples.size() - before <= 1);
  QCOMPARE(ended, 1);
  delete track;
}

QTEST_GUILESS_MAIN(LoadTrackTest)
#include "loadtrack_test.moc"
