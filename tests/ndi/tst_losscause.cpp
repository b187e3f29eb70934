// The cause of a receiver's losses from fixture evidence: what it counted and
// what its connection looked like, second by second.
#include "ndi/losscause.h"

#include <QtTest>

namespace {

// One second of a receiver's connection, as the runtime would tell it.
struct Second {
  int frames = 60;    // read off the connection
  int lost = 0;       // gaps in the sender's numbers seen
  int dropped = 0;    // dropped inside the receiver
  double busyMs = 4;  // per frame timed (every frame read is timed)
  int queuedKb = 0;   // unread in the socket at the second's end
  int kbytes = -1;    // received; -1: as many as the frames read carried
  int outOfOrder = 0; // segments
  double roundTripMs = 0.3;
};

constexpr int FrameKb = 28; // 13.4 Mbit/s at 60 frames a second

// A test of 59.94 fps frames of 28 kB, with these seconds.
CountedFrames evidence(const QVector<Second>& seconds) {
  CountedFrames counted;
  counted.counting = FrameCounting::SenderNumbers;
  RateSegment segment;
  segment.rateN = 60000;
  segment.rateD = 1001;
  LinkSample sample;
  sample.atMs = 0;
  sample.framesRead = sample.lostBefore = sample.droppedInside = sample.busyFrames = sample.busyUs = 0;
  sample.socketQueuedBytes = sample.bytesReceived = sample.videoBytes = sample.outOfOrder = 0;
  sample.roundTripUs = 300;
  counted.link.append(sample);
  for (const Second& s : seconds) {
    sample.atMs += 1000;
    sample.framesRead += s.frames;
    sample.lostBefore += s.lost;
    sample.droppedInside += s.dropped;
    sample.busyFrames += s.frames;
    sample.busyUs += qint64(s.busyMs * 1000) * s.frames;
    sample.socketQueuedBytes = qint64(s.queuedKb) * 1000;
    sample.videoBytes += qint64(s.frames) * FrameKb * 1000;
    sample.bytesReceived += (s.kbytes >= 0 ? qint64(s.kbytes) : qint64(s.frames) * FrameKb) * 1000;
    sample.outOfOrder += s.outOfOrder;
    sample.roundTripUs = qint64(s.roundTripMs * 1000);
    counted.link.append(sample);
    segment.frames += s.frames - s.dropped;
    segment.lost += s.lost;
    segment.droppedInside += s.dropped;
  }
  segment.due = segment.frames + segment.lost + segment.droppedInside;
  segment.lastMs = sample.atMs;
  counted.segments = {segment};
  return counted;
}

QVector<Second> steady(int count, Second s = Second()) {
  return QVector<Second>(count, s);
}

} // namespace

Q_DECLARE_METATYPE(CountedFrames)

class TestLossCause : public QObject {
  Q_OBJECT

private slots:
  void causes_data();
  void causes();
  void withoutEvidence_data();
  void withoutEvidence();
  void twoCauses();
};

void TestLossCause::causes_data() {
  QTest::addColumn<CountedFrames>("counted");
  QTest::addColumn<QString>("cause");
  QTest::addColumn<QString>("words");

  QTest::newRow("nothing missing") << evidence(steady(10)) << "none"
                                   << "";

  // Too little CPU: decoding a frame takes longer than the frame lasts, and
  // TCP's back-pressure moves the loss to the sender's queue.
  Second starved;
  starved.frames = 50;
  starved.lost = 10;
  starved.busyMs = 19.3;
  starved.queuedKb = 4200;
  QTest::newRow("starved receiver") << evidence(steady(3) + steady(5, starved)) << "receiver"
                                    << "the receiver took 19.3 ms per frame of 16.7 ms to read and decode: "
                                       "50 frames lost";
  // Fast enough per frame, but not reading: frames pile up in its socket.
  Second behind = starved;
  behind.busyMs = 6;
  QTest::newRow("receiver behind its socket")
      << evidence(steady(3) + steady(5, behind)) << "receiver"
      << "the receiver fell behind: up to 4.2 MB waited unread in its socket: 50 frames lost";

  // A capped link: the receiver waits for data, the path drops packets.
  Second capped;
  capped.frames = 44;
  capped.lost = 16;
  capped.outOfOrder = 3;
  QTest::newRow("capped link") << evidence(steady(2) + steady(4, capped)) << "network"
                               << "the network delivered 9.9 of 13.4 Mbit/s (packets lost on the path): "
                                  "64 frames lost";
  // A cap that queues instead of dropping: the round trip grows.
  Second queued = capped;
  queued.outOfOrder = 0;
  queued.roundTripMs = 85;
  QTest::newRow("queue on the path")
      << evidence(steady(2) + steady(4, queued)) << "network"
      << "the network delivered 9.9 of 13.4 Mbit/s (its round trip grew from 0.3 "
         "to 85.0 ms): 64 frames lost";
  // The link down for two seconds: the gap in the numbers shows when frames
  // come back.
  Second down;
  down.frames = 0;
  down.kbytes = 0;
  Second back;
  back.lost = 120;
  QVector<Second> outage = steady(3) + steady(2, down);
  outage.append(back);
  QTest::newRow("link down") << evidence(outage + steady(2)) << "network"
                             << "the network delivered 4.5 of 13.4 Mbit/s (nothing arrived for 2.0 s): "
                                "120 frames lost";
  // The sender's own queue dropped frames: the receiver idle, the path clean.
  Second senderDrops;
  senderDrops.frames = 58;
  senderDrops.lost = 2;
  QTest::newRow("sender")
      << evidence(steady(3) + steady(2, senderDrops) + steady(3)) << "sender"
      << "the sender dropped them from its queue while the receiver kept up and the path was "
         "clean: 4 frames lost";
  Second notCaptured;
  notCaptured.dropped = 1;
  QTest::newRow("dropped inside") << evidence(steady(3) + steady(3, notCaptured)) << "receiver"
                                  << "the receiver did not capture them in time: 3 frames dropped";
}

void TestLossCause::causes() {
  QFETCH(CountedFrames, counted);
  const LossJudgement j = judgeLoss(counted);
  QTEST(lossCauseName(j.cause), "cause");
  QTEST(j.parts.isEmpty() ? QString() : j.parts.first().evidence, "words");
}

// No evidence, or no numbers to tell lost from never sent: unknown.
void TestLossCause::withoutEvidence_data() {
  QTest::addColumn<CountedFrames>("counted");
  QTest::addColumn<QString>("words");
  Second lossy;
  lossy.lost = 5;
  CountedFrames noLink = evidence(steady(3, lossy));
  noLink.link.clear();
  QTest::newRow("no link samples") << noLink
                                   << "15 frames lost before the receiver; it gives no evidence of why";
  CountedFrames clock = evidence(steady(3, lossy));
  clock.counting = FrameCounting::SenderClock;
  clock.link.clear();
  QTest::newRow("sender clock")
      << clock << "15 frames missing; the runtime does not tell lost frames from frames never sent";
  CountedFrames arrivals = clock;
  arrivals.counting = FrameCounting::ArrivalTimes;
  QTest::newRow("arrival times")
      << arrivals
      << "15 frames missing; counted from arrival times, without the sender's numbers or "
         "clock";
}

void TestLossCause::withoutEvidence() {
  QFETCH(CountedFrames, counted);
  const LossJudgement j = judgeLoss(counted);
  QCOMPARE(j.cause, LossCause::Unknown);
  QCOMPARE(j.parts.size(), 1);
  QTEST(j.parts.first().evidence, "words");
}

// Frames dropped inside and frames lost before: both told, most first.
void TestLossCause::twoCauses() {
  Second both;
  both.frames = 50;
  both.lost = 10;
  both.dropped = 2;
  both.outOfOrder = 4;
  const LossJudgement j = judgeLoss(evidence(steady(2) + steady(3, both)));
  QCOMPARE(j.cause, LossCause::Network);
  QCOMPARE(j.parts.size(), 2);
  QCOMPARE(j.parts.at(0).frames, qint64(30));
  QCOMPARE(j.parts.at(1).cause, LossCause::Receiver);
  QCOMPARE(j.parts.at(1).frames, qint64(6));
  QCOMPARE(j.outOfOrder, qint64(12));
}

QTEST_GUILESS_MAIN(TestLossCause)
#include "tst_losscause.moc"
