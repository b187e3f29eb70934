#pragma once

#include <QVector>
#include <QtGlobal>

// A receiver's account of the frames its source sent: per segment of
// constant nominal rate, how many frames were due, how many arrived, and
// what became of the others. Fed one video frame at a time as it is
// captured; pure, so that fixture streams can be checked without a network.

// How the frames due are known, best first. With the sender's numbers a
// frame that never came is told from one that was never sent; with its clock
// alone they are one count; from arrival times a path that delays frames
// more and more reads as loss.
enum class FrameCounting {
  ArrivalTimes = 0,  // neither numbers nor timestamps: when the frames arrived
  SenderClock = 1,   // the sender's timestamps
  SenderNumbers = 2, // the sender's sequence numbers and timestamps
};

// One captured video frame.
struct LedgerFrame {
  qint64 arrivalMs = 0; // when the receiver got it
  qint64 timestamp = 0; // the sender's clock in 100 ns units; 0 or INT64_MAX: none
  int rateN = 0;        // the frame's nominal rate N / D
  int rateD = 0;
  // The sender's numbering, when the runtime tells it: since the previous
  // frame captured, the frames that never reached the receiver and those it
  // dropped inside.
  bool numbered = false;
  qint64 lostBefore = 0;
  qint64 droppedBefore = 0;
};

struct RateSegment {
  int rateN = 0;
  int rateD = 0;
  qint64 firstMs = 0; // arrival of its first and last frame
  qint64 lastMs = 0;
  qint64 frames = 0; // arrived
  // Frame slots from just after the previous segment's last frame (the
  // connection's first frame for the first segment) to this one's last.
  qint64 due = 0;
  qint64 lost = 0;          // numbered, never reached the receiver (numbers only)
  qint64 droppedInside = 0; // reached it, dropped there (numbers only)
  qint64 longestGapMs = 0;  // longest time between two arrivals, the step into it included
  // The same less the time the source itself left empty between the two
  // frames (numbers only; else the gap): how long the receiver stood still.
  qint64 longestStallMs = 0;

  double nominalFps() const { return rateD > 0 ? double(rateN) / rateD : 0.0; }
  // Due and not arrived, whatever the cause.
  qint64 missing() const { return qMax<qint64>(0, due - frames); }
  // Slots the source never filled (numbers only): due but never numbered.
  qint64 notSent() const { return qMax<qint64>(0, due - frames - lost - droppedInside); }
};

class FrameLedger {
public:
  void add(const LedgerFrame& frame);

  // Fixed by the first frame; ArrivalTimes before it.
  FrameCounting counting() const { return counting_; }
  const QVector<RateSegment>& segments() const { return segments_; }

  // How far behind its source the receiver was at atMs (on its clock): the
  // time since the last frame counted was sent, less the quickest any frame
  // took to arrive (so the sender's and receiver's clocks need not agree);
  // -1 without the sender's clock. A receiver that keeps up is less than a
  // frame period behind; one whose path or reading falls behind, more.
  qint64 lagMs(qint64 atMs) const;
  // The most it fell behind when a frame arrived, the same way; -1 without
  // the sender's clock.
  qint64 longestLagMs() const;

private:
  // Where the next frame is expected on the counting's clock, tracked so that
  // jitter is not taken for a missing frame and a sender that restarts its
  // cadence is followed.
  qint64 slotOf(double time, double period);
  void anchor(double time, double period);

  FrameCounting counting_ = FrameCounting::ArrivalTimes;
  QVector<RateSegment> segments_;
  qint64 slot_ = 0;            // slot of the last frame, from the connection's first
  double next_ = 0;            // expected time of the next slot (100 ns units)
  int sinceAnchor_ = 0;        // frames since next_ was anchored on one
  double lastPeriod_ = 0;      // of the last frame's rate (100 ns units), 0 without one
  qint64 lastSegmentEnd_ = -1; // slot of the previous segment's last frame
  // Arrival less sending time (100 ns units, the clocks' offset in it) of
  // the quickest and the slowest frame, and the last frame's sending time.
  double quickest_ = 0;
  double slowest_ = 0;
  double lastSent_ = 0;
  bool timed_ = false;
};
