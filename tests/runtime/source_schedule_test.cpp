// tavo-source's send schedule: which frames go out when, with each fault.
#include "sendschedule.h"

#include <QtTest>

using namespace tavo::source;

namespace {

// The first `frames` slots as "dueUs" words; a dropped or stalled frame is
// prefixed with '-', a frame with a new nominal rate suffixed with "@N/D".
QString describe(const SourceOptions& options, int frames) {
  SendSchedule schedule(options);
  QStringList words;
  // Starting from the configured rate keeps the first slot free of a suffix unless its rate
  // already differs; after that a suffix appears only where the rate changes.
  FrameRate rate = options.rate;
  for (int i = 0; i < frames; ++i) {
    const FrameSlot slot = schedule.next();
    // The division truncates to whole microseconds: 16683333 ns is written as 16683.
    QString word = QString::number(slot.dueNs / 1000);
    if (!slot.send)
      word.prepend('-');
    if (!(slot.rate == rate)) {
      rate = slot.rate;
      word += QString("@%1/%2").arg(rate.n).arg(rate.d);
    }
    words << word;
  }
  return words.join(' ');
}

SourceOptions parse(const QStringList& args) {
  std::vector<std::string> list;
  for (const QString& a : args)
    list.push_back(a.toStdString());
  return parseSourceOptions(list).options;
}

} // namespace

// The table test compares the first six slots as text, one row per fault or combination of faults.
// The other two tests step a SendSchedule directly, because they check send times and far more
// frames.
class SourceScheduleTest : public QObject {
  Q_OBJECT
private slots:
  void frameSlots_data();
  void frameSlots();
  void jitterKeepsTheTimeBase();
  void longRunsStayExact();
};

void SourceScheduleTest::frameSlots_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("expected");

  QTest::newRow("25 fps") << QStringList{"--rate", "25"} << "0 40000 80000 120000 160000 200000";
  QTest::newRow("59.94 fps") << QStringList{} << "0 16683 33366 50050 66733 83416";
  // The third and sixth frames are dropped but keep their due times, so the frames after them do
  // not move up.
  QTest::newRow("drop every 3") << QStringList{"--rate", "25", "--drop-every", "3"}
                                << "0 40000 -80000 120000 160000 -200000";
  // The stall covers 80 ms up to, but not including, 160 ms: the frame due at its end is sent
  // again.
  QTest::newRow("stall") << QStringList{"--rate", "25", "--stall-at", "0.08:80"}
                         << "0 40000 -80000 -120000 160000 200000";
  // From 50 to 70 ms no frame falls due, so nothing is held back.
  QTest::newRow("stall between frames")
      << QStringList{"--rate", "25", "--stall-at", "0.05:20"} << "0 40000 80000 120000 160000 200000";
  // The second stall ends at 201 ms, just late enough to catch the frame at 200 ms too.
  QTest::newRow("two stalls") << QStringList{"--rate", "25", "--stall-at", "0.04:1", "--stall-at", "0.16:41"}
                              << "0 -40000 80000 120000 -160000 -200000";
  QTest::newRow("rate change") << QStringList{"--rate", "25", "--rate-change-at", "0.08:50"}
                               << "0 40000 80000@50/1 100000 120000 140000";
  // The change at 50 ms waits for the next frame, still due at 80 ms on the old spacing; only then
  // do the gaps shrink to 20 ms.
  QTest::newRow("rate change between frames") << QStringList{"--rate", "25", "--rate-change-at", "0.05:50"}
                                              << "0 40000 80000@50/1 100000 120000 140000";
  QTest::newRow("two rate changes") << QStringList{"--rate",           "25",
                                                   "--rate-change-at", "0.04:50",
                                                   "--rate-change-at", "0.06:25"}
                                    << "0 40000@50/1 60000@25/1 100000 140000 180000";
  // The drop count runs on through the change, and a dropped frame can be the one that carries the
  // new rate.
  QTest::newRow("drop counts across a rate change")
      << QStringList{"--rate", "25", "--drop-every", "2", "--rate-change-at", "0.04:50"}
      << "0 -40000@50/1 60000 -80000 100000 -120000";
}

void SourceScheduleTest::frameSlots() {
  QFETCH(QStringList, args);
  QFETCH(QString, expected);
  QCOMPARE(describe(parse(args), 6), expected);
}

void SourceScheduleTest::jitterKeepsTheTimeBase() {
  SourceOptions options = parse({"--rate", "50", "--jitter", "5"});
  SendSchedule schedule(options);
  int64_t previous = 0, sumOffset = 0, largest = 0;
  const int frames = 2000;
  bool moved = false;
  for (int i = 0; i < frames; ++i) {
    const FrameSlot slot = schedule.next();
    // Jitter may move sendNs only; dueNs stays on the exact 20 ms grid.
    QCOMPARE(slot.dueNs, int64_t(i) * 20000000);
    // Jitter must not reorder frames, and as previous starts at 0, the first one may not go out
    // before time zero.
    QVERIFY(slot.sendNs >= previous);
    const int64_t offset = slot.sendNs - slot.dueNs;
    QVERIFY(offset <= 5000000);
    QVERIFY(offset >= -5000000);
    moved = moved || offset != 0;
    sumOffset += offset;
    largest = std::max(largest, std::abs(offset));
    previous = slot.sendNs;
  }
  QVERIFY(moved);
  // Over 2000 frames some offset must pass half of the 5 ms limit, so a jitter much smaller than
  // asked for fails.
  QVERIFY(largest > 2500000);
  // The mean rate stays: the mean offset is small against the 5 ms spread.
  QVERIFY(std::abs(sumOffset / frames) < 500000);
}

void SourceScheduleTest::longRunsStayExact() {
  // 30000/1001 for a day: the time base must not drift by rounding per frame.
  SourceOptions options = parse({"--rate", "30000/1001"});
  SendSchedule schedule(options);
  FrameSlot slot;
  // 2592000000 / 1001 gives 2589410 whole frames; the loop below includes that index, so the last
  // slot is frame number 2589410.
  const int64_t frames = 30000LL * 60 * 60 * 24 / 1001;
  for (int64_t i = 0; i <= frames; ++i)
    slot = schedule.next();
  // Multiplying first keeps the expected value exact, and the product, about 2.6e18, still fits in
  // 64 bits. Truncating each frame's 33366666.67 ns instead would be off by about 1.7 ms by the
  // end of the day.
  QCOMPARE(slot.dueNs, frames * 1001 * 1000000000 / 30000);
}

QTEST_APPLESS_MAIN(SourceScheduleTest)
#include "source_schedule_test.moc"
