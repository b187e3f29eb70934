// The frame-based verdict over fixture streams: frames that did not reach
// the receiver, standstills, the end, and what the source itself left out.
#include "fixturestream.h"
#include "ndi/frameverdict.h"

#include <QtTest>

class TestFrameVerdict : public QObject {
  Q_OBJECT

private slots:
  void verdicts_data();
  void verdicts();
  void endOfStream();
};

void TestFrameVerdict::verdicts_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<int>("tolerance");
  QTest::addColumn<QString>("reasons"); // empty: full rate
  QTest::addColumn<QString>("source");  // what the source itself sent short

  QTest::newRow("clean") << "jitter 3 send 600" << 0 << ""
                         << "";
  QTest::newRow("three lost") << "send 300 lose 3 send 300" << 0 << "3 frames lost before the receiver"
                              << "";
  QTest::newRow("three lost, three allowed") << "send 300 lose 3 send 300" << 3 << ""
                                             << "";
  QTest::newRow("four lost, three allowed")
      << "send 300 lose 2 send 100 lose 2 send 200" << 3 << "4 frames lost before the receiver (3 allowed)"
      << "";
  QTest::newRow("dropped inside") << "send 300 drop 1 send 300" << 0 << "1 frame dropped inside it"
                                  << "";
  // Ten frames in a row: the picture stood still for 11 periods.
  QTest::newRow("ten lost in a row")
      << "send 300 lose 10 send 300" << 0
      << "10 frames lost before the receiver; stood still 183 ms (more than 84 ms, "
         "5 frame periods at 59.94 fps)"
      << "";
  // The source's own gaps are the source's: the receiver kept full rate.
  QTest::newRow("source skips every tenth")
      << "send 9 skip 1 send 9 skip 1 send 9 skip 1 send 9 skip 1 send 9 skip 1 send 9" << 0 << ""
      << "the source sent 54.9 of 59.94 fps";
  QTest::newRow("source stalls 500 ms") << "send 300 skip 30 send 300" << 0 << ""
                                        << "the source sent 57.1 of 59.94 fps";
  // A rate change judged per segment: each at its own rate.
  QTest::newRow("29.97 to 59.94, every frame delivered")
      << "rate 30000/1001 send 300 rate 60000/1001 send 600" << 0 << ""
      << "";
  QTest::newRow("five 120 ms stalls, then 29.97")
      << "send 100 skip 7 send 100 skip 7 send 100 skip 7 send 100 skip 7 send 100 skip 7 send 100 "
         "rate 30000/1001 send 300"
      << 0 << ""
      << "the source sent 56.6 of 59.94 fps";
  QTest::newRow("stall at 29.97 is shorter in periods")
      << "rate 30000/1001 send 300 lose 4 send 300" << 0 << "4 frames lost before the receiver"
      << "";
  // The path delays more and more: nothing lost, but at the end the frames
  // of the last 1.2 s had not arrived.
  QTest::newRow("growing delay") << "delay 2 send 600" << 0 << "71 frames not received by the end"
                                 << "";
  // Without numbers lost and never sent are one count, and the source's own
  // gap is a standstill too.
  QTest::newRow("sender clock only") << "numbers none send 300 lose 2 skip 3 send 300" << 0
                                     << "5 frames missing by the sender's clock; stood still 100 ms (more "
                                        "than 84 ms, 5 frame periods at 59.94 "
                                        "fps)"
                                     << "";
  QTest::newRow("arrival times only")
      << "numbers none clock none send 300 lose 2 send 300" << 0 << "2 frames missing by their arrival times"
      << "";
}

void TestFrameVerdict::verdicts() {
  QFETCH(QString, script);
  QFETCH(int, tolerance);
  Stream stream;
  stream.run(script);
  FrameVerdictInput input;
  input.counted = stream.counted(5);
  input.endMs = input.counted.untilMs;
  input.tolerance = tolerance;
  // The stream still flowing at the end: bytes arrived in the last second.
  LinkSample flowing;
  flowing.bytesReceived = 0;
  input.counted.link = {flowing, flowing};
  input.counted.link.last().bytesReceived = 1000;
  QTEST(frameVerdictReasons(input).join("; "), "reasons");
  QTEST(sourceShortfall(input.counted).join("; "), "source");
}

// Received until the end, or not: a stream that ended by itself, a silence
// at the end, no frames at all.
void TestFrameVerdict::endOfStream() {
  Stream stream;
  stream.run("send 480");
  FrameVerdictInput input;
  input.counted = stream.counted(5);
  input.endMs = 20000;
  input.counted.lagAtEndMs = -1; // ended by itself: no lag at a stop
  input.streamEndMs = stream.lastArrivalMs() + 5;
  input.endReason = "the connection to the source was lost";
  QCOMPARE(frameVerdictReasons(input),
           QStringList{"no frames for the last 12.0 s of the test (the connection to "
                       "the source was lost at 8.0 s)"});
  input.streamEndMs = -1;
  input.endReason.clear();
  QCOMPARE(frameVerdictReasons(input), QStringList{"no frames for the last 12.0 s of the test"});
  input.endMs = stream.lastArrivalMs() + 80; // less than five periods
  QVERIFY(frameVerdictReasons(input).isEmpty());
  QCOMPARE(frameVerdictReasons(FrameVerdictInput()), QStringList{"no frames received"});
}

QTEST_GUILESS_MAIN(TestFrameVerdict)
#include "tst_frameverdict.moc"
