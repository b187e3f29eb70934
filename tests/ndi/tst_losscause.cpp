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
  // The sender's TCP, shares of the second (-1: a sender that does not tell).
  double senderBusy = -1;
  double senderRwnd = 0;
  int senderRetransmits = 0;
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
    if (s.senderBusy < 0) {
      sample.senderBusyUs = sample.senderRwndLimitedUs = sample.senderRetransmits = -1;
    } else {
      sample.senderBusyUs = qMax<qint64>(sample.senderBusyUs, 0) + qint64(s.senderBusy * 1e6);
      sample.senderRwndLimitedUs = qMax<qint64>(sample.senderRwndLimitedUs, 0) + qint64(s.senderRwnd * 1e6);
      sample.senderRetransmits = qMax<qint64>(sample.senderRetransmits, 0) + s.senderRetransmits;
    }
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
  // Frames lost before the first look at the link count from its start.
  Second early = capped;
  early.lost = 5;
  QTest::newRow("losses in the first second")
      << evidence(steady(1, early) + steady(3)) << "network"
      << "the network delivered 9.9 of 11.0 Mbit/s (packets lost on the path): 5 frames lost";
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
      << "the sender dropped them from its queue while the receiver kept up and the path carried "
         "what it was given: 4 frames lost";
  // The sender's own TCP tells what held it back.
  Second pathBound = capped;
  pathBound.outOfOrder = 0;
  pathBound.senderBusy = 0.99;
  QTest::newRow("sender held back by the path")
      << evidence(steady(2) + steady(4, pathBound)) << "network"
      << "the network delivered 9.9 of 13.4 Mbit/s (the path held the sender back 99 % of the time): "
         "64 frames lost";
  Second retransmitting = pathBound;
  retransmitting.senderBusy = 0.3;
  retransmitting.senderRetransmits = 12;
  QTest::newRow("sender retransmitting") << evidence(steady(2) + steady(4, retransmitting)) << "network"
                                         << "the network delivered 9.9 of 13.4 Mbit/s (packets lost on the "
                                            "path): 64 frames lost";
  Second windowFull = senderDrops;
  windowFull.senderBusy = 0.2;
  windowFull.senderRwnd = 0.8;
  QTest::newRow("receiver window full") << evidence(steady(3) + steady(2, windowFull)) << "receiver"
                                        << "the receiver did not read fast enough: its window held the "
                                           "sender back 80 % of the time: 4 frames lost";
  Second senderIdle = senderDrops;
  senderIdle.senderBusy = 0.05;
  QTest::newRow("sender idle, its queue dropping")
      << evidence(steady(3) + steady(2, senderIdle)) << "sender"
      << "the sender dropped them from its queue while the receiver kept up and the path carried "
         "what it was given: 4 frames lost";
  // Nothing lost, but the receiver 2.5 s behind at the stop, its socket full.
  Second full;
  full.frames = 40;
  full.queuedKb = 6000;
  CountedFrames behindAtEnd = evidence(steady(3) + steady(4, full));
  behindAtEnd.lagAtEndMs = 2500;
  QTest::newRow("behind at the end")
      << behindAtEnd << "receiver"
      << "the receiver fell behind: up to 6.0 MB waited unread in its socket: 148 "
         "frames not received by the end (2.5 s behind the source)";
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

// Frames lost on a lossy path, and later some dropped inside on a clean one:
// both told, most first. Dropped in a burst after the path lost packets, they
// are the path's.
void TestLossCause::twoCauses() {
  Second lossy;
  lossy.frames = 50;
  lossy.lost = 10;
  lossy.outOfOrder = 4;
  Second notCaptured;
  notCaptured.dropped = 2;
  LossJudgement j = judgeLoss(evidence(steady(2) + steady(3, lossy) + steady(2) + steady(3, notCaptured)));
  QCOMPARE(j.cause, LossCause::Network);
  QCOMPARE(j.parts.size(), 2);
  QCOMPARE(j.parts.at(0).frames, qint64(30));
  QCOMPARE(j.parts.at(1).cause, LossCause::Receiver);
  QCOMPARE(j.parts.at(1).frames, qint64(6));
  QCOMPARE(j.outOfOrder, qint64(12));

  Second burst = lossy;
  burst.dropped = 1;
  j = judgeLoss(evidence(steady(2) + steady(3, burst)));
  QCOMPARE(j.parts.size(), 2);
  QCOMPARE(j.parts.at(1).cause, LossCause::Network);
  QCOMPARE(j.parts.at(1).evidence,
           QString("the path held frames back and let them go in a burst (packets lost on "
                   "the path): 3 frames dropped inside the receiver"));
}

QTEST_GUILESS_MAIN(TestLossCause)
#include "tst_losscause.moc"
