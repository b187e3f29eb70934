// The frame ledger over fixture streams: what the sender numbered and timed,
// what the path did to the arrivals, and what the ledger makes of it.
#include "fixturestream.h"

namespace {

QString describe(const FrameLedger& ledger) {
  static const char* names[] = {"arrival times", "sender clock", "sender numbers"};
  QStringList parts{names[int(ledger.counting())]};
  for (const RateSegment& s : ledger.segments()) {
    QString part = QString("%1/%2: %3 of %4 due").arg(s.rateN).arg(s.rateD).arg(s.frames).arg(s.due);
    if (ledger.counting() == FrameCounting::SenderNumbers)
      part += QString(", lost %1, dropped %2, not sent %3").arg(s.lost).arg(s.droppedInside).arg(s.notSent());
    parts << part;
  }
  return parts.join("; ");
}

} // namespace

class TestFrameLedger : public QObject {
  Q_OBJECT

private slots:
  void streams_data();
  void streams();
  void offGrid_data();
  void offGrid();
  void segmentTimes();
  void lag();
};

void TestFrameLedger::streams_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QString>("expected");
  const QString clean = "sender numbers; 60000/1001: 600 of 600 due, lost 0, dropped 0, not sent 0";
  QTest::newRow("clean") << "send 600" << clean;
  QTest::newRow("lost at the sender and dropped inside")
      << "send 100 lose 3 send 100 drop 2 send 100 lose 1 drop 1 send 100"
      << "sender numbers; 60000/1001: 400 of 407 due, lost 4, dropped 3, not sent 0";
  // --drop-every: the source never numbers those slots.
  QTest::newRow("source skips") << "send 9 skip 1 send 9 skip 1 send 9 skip 1 send 9"
                                << "sender numbers; 60000/1001: 36 of 39 due, lost 0, dropped 0, not sent 3";
  QTest::newRow("source stall, its time base kept")
      << "send 100 skip 30 send 100"
      << "sender numbers; 60000/1001: 200 of 230 due, lost 0, dropped 0, not sent 30";
  // A sender that restarts its cadence after a pause: the slots of the pause
  // are not sent, the new cadence is followed.
  QTest::newRow("sender pause, cadence restarted")
      << "send 100 pause 508 send 100 pause 250 send 100"
      << "sender numbers; 60000/1001: 300 of 345 due, lost 0, dropped 0, not sent 45";
  QTest::newRow("jitter 5 ms at 59.94") << "jitter 5 send 600" << clean;
  // A source sending every other slot: half its frames were never sent.
  QTest::newRow("source at half its rate")
      << "spacing 2 jitter 3 send 500"
      << "sender numbers; 60000/1001: 500 of 999 due, lost 0, dropped 0, not sent 499";
  QTest::newRow("jitter with losses and skips")
      << "jitter 4 send 200 lose 2 send 200 skip 3 send 200"
      << "sender numbers; 60000/1001: 600 of 605 due, lost 2, dropped 0, not sent 3";
  // The path's delay grows by 2 ms a frame (a backlog building up): arrivals
  // fall behind, nothing is missing.
  QTest::newRow("growing delay") << "delay 2 send 600" << clean;
  QTest::newRow("growing delay, sender clock only") << "numbers none delay 2 send 300 lose 4 send 300"
                                                    << "sender clock; 60000/1001: 600 of 604 due";
  // From arrivals alone that delay reads as loss (see offGrid); a steady
  // path does not.
  QTest::newRow("arrival times, steady path") << "numbers none clock none send 300 lose 4 send 300"
                                              << "arrival times; 60000/1001: 600 of 604 due";
  QTest::newRow("rate change, every frame delivered")
      << "rate 30000/1001 send 300 rate 60000/1001 send 600"
      << "sender numbers; 30000/1001: 300 of 300 due, lost 0, dropped 0, not sent 0; "
         "60000/1001: 600 of 600 due, lost 0, dropped 0, not sent 0";
  // Five 120 ms stalls at 59.94, then 29.97: each segment counts its own.
  QTest::newRow("rate change after stalls")
      << "send 100 skip 7 send 100 skip 7 send 100 skip 7 send 100 skip 7 send 100 skip 7 send 100 "
         "rate 30000/1001 send 300"
      << "sender numbers; 60000/1001: 600 of 635 due, lost 0, dropped 0, not sent 35; "
         "30000/1001: 300 of 300 due, lost 0, dropped 0, not sent 0";
  QTest::newRow("rate change, losses on both sides")
      << "rate 25/1 send 50 lose 2 send 50 rate 50/1 send 50 drop 3 send 50"
      << "sender numbers; 25/1: 100 of 102 due, lost 2, dropped 0, not sent 0; "
         "50/1: 100 of 103 due, lost 0, dropped 3, not sent 0";
  // Frames numbered before the first one captured were due as well.
  QTest::newRow("losses before the first frame")
      << "lose 2 drop 1 send 10"
      << "sender numbers; 60000/1001: 10 of 13 due, lost 2, dropped 1, not sent 0";
}

void TestFrameLedger::streams() {
  QFETCH(QString, script);
  Stream stream;
  stream.run(script);
  QTEST(describe(stream.ledger), "expected");
}

// Frames that do not sit on the nominal cadence leave no exact count (where
// the slots lie is a choice), only one within a frame of the truth.
void TestFrameLedger::offGrid_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<int>("missing");
  // 499 intervals of 1.2 periods: the last frame 599 slots after the first.
  QTest::newRow("source steadily slow") << "spacing 1.2 send 500" << 100;
  QTest::newRow("source steadily slow, jitter") << "spacing 1.2 jitter 3 send 500" << 100;
  // The delay grows by 2 ms a frame, 1198 ms in all: 71.8 periods.
  QTest::newRow("growing delay, arrival times") << "numbers none clock none delay 2 send 600" << 72;
}

void TestFrameLedger::offGrid() {
  QFETCH(QString, script);
  QFETCH(int, missing);
  Stream stream;
  stream.run(script);
  QCOMPARE(stream.ledger.segments().size(), 1);
  const qint64 counted = stream.ledger.segments().first().missing();
  QVERIFY2(qAbs(counted - missing) <= 1, qPrintable(QString::number(counted)));
}

void TestFrameLedger::segmentTimes() {
  Stream stream;
  stream.run("rate 25/1 send 10 pause 200 send 10 rate 50/1 send 10");
  const QVector<RateSegment>& segments = stream.ledger.segments();
  QCOMPARE(segments.size(), 2);
  // Arrivals 5 ms after sending: 25 fps frames every 40 ms, a 240 ms step
  // over the pause, then the step of 40 ms into the 50 fps segment.
  QCOMPARE(segments.at(0).firstMs, qint64(5));
  QCOMPARE(segments.at(0).lastMs, qint64(5 + 19 * 40 + 200));
  QCOMPARE(segments.at(0).longestGapMs, qint64(240));
  QCOMPARE(segments.at(1).firstMs, qint64(5 + 20 * 40 + 200));
  QCOMPARE(segments.at(1).longestGapMs, qint64(40));
  // The 200 ms pause was the source's: five empty slots, no stall.
  QCOMPARE(segments.at(0).longestStallMs, qint64(40));
  QCOMPARE(segments.at(1).nominalFps(), 50.0);
  QVERIFY(FrameLedger().segments().isEmpty());

  // Frames that never reached the receiver leave it standing still.
  Stream lossy;
  lossy.run("rate 25/1 send 10 lose 5 send 10");
  QCOMPARE(lossy.ledger.segments().at(0).longestGapMs, qint64(240));
  QCOMPARE(lossy.ledger.segments().at(0).longestStallMs, qint64(240));
}

// How far behind its source the receiver was: nothing on a steady path,
// the delay's growth on one that delays more and more.
void TestFrameLedger::lag() {
  Stream steadyPath;
  steadyPath.run("jitter 3 send 300");
  const qint64 end = steadyPath.ledger.segments().last().lastMs;
  QVERIFY(steadyPath.ledger.lagMs(end) <= 6);
  QVERIFY(steadyPath.ledger.longestLagMs() <= 6);
  Stream slowing;
  slowing.run("delay 2 send 300");
  const qint64 last = slowing.ledger.segments().last().lastMs;
  QCOMPARE(slowing.ledger.longestLagMs(), qint64(598));
  QCOMPARE(slowing.ledger.lagMs(last), qint64(598));
  QCOMPARE(slowing.ledger.lagMs(last + 100), qint64(698));
  Stream untimed;
  untimed.run("clock none send 10");
  QCOMPARE(untimed.ledger.lagMs(1000), qint64(-1));
}

QTEST_GUILESS_MAIN(TestFrameLedger)
#include "tst_frameledger.moc"
