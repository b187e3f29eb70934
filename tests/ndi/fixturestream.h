// A fixture stream for the frame ledger's tests: built step by step from a
// script, as a sender and a path would make it.
#pragma once

#include "ndi/countedframes.h"
#include "ndi/frameledger.h"

#include <QStringList>
#include <QtTest>
#include <cmath>

// Builds a stream step by step, as a sender and a path would make it. The
// sender's clock starts at a realistic epoch time; arrivals follow it by a
// path delay that may grow.
class Stream {
public:
  // Script words, each with its value: rate N/D, send N (frames), lose N
  // (numbered, never reached the receiver), drop N (numbered, dropped
  // inside it), skip N (slots the source never filled), pause MS (the
  // sender stops, then restarts its cadence), spacing F (its true period as
  // a share of the nominal one), jitter MS, delay MS (the path's delay grows
  // this much per frame), clock none, numbers none.
  void run(const QString& script) {
    const QStringList words = script.split(' ', Qt::SkipEmptyParts);
    for (int i = 0; i < words.size(); i += 2) {
      const QString what = words.at(i);
      const QString value = words.value(i + 1);
      const int n = value.toInt();
      if (what == "rate") {
        rateN = value.section('/', 0, 0).toInt();
        rateD = value.section('/', 1, 1).toInt();
      } else if (what == "send") {
        for (int k = 0; k < n; ++k)
          sendOne();
      } else if (what == "lose") { // numbered, never reached the receiver
        pendingLost += n;
        skipSlots(n);
      } else if (what == "drop") { // numbered, dropped inside the receiver
        pendingDropped += n;
        skipSlots(n);
      } else if (what == "skip") { // slots the source never filled
        skipSlots(n);
      } else if (what == "pause") { // the sender stops, then restarts its cadence
        clockMs += value.toDouble();
      } else if (what == "spacing") { // the sender's true period, as a share of its nominal one
        spacing = value.toDouble();
      } else if (what == "jitter") {
        jitterMs = value.toDouble();
      } else if (what == "delay") { // the path's delay grows this much per frame
        delayGrowthMs = value.toDouble();
      } else if (what == "clock") { // none: no timestamps
        timestamps = value != "none";
      } else if (what == "numbers") { // none: no sequence numbers
        numbers = value != "none";
      } else {
        QFAIL(qPrintable("unknown script word " + what));
      }
    }
  }

  FrameLedger ledger;

  // What the receiver would report when stopped afterMs after its last frame.
  CountedFrames counted(qint64 afterMs) const {
    CountedFrames c;
    c.counting = ledger.counting();
    c.segments = ledger.segments();
    c.untilMs = lastArrivalMs() + afterMs;
    c.lagAtEndMs = ledger.lagMs(c.untilMs);
    c.longestLagMs = ledger.longestLagMs();
    return c;
  }
  qint64 lastArrivalMs() const { return ledger.segments().isEmpty() ? 0 : ledger.segments().last().lastMs; }

private:
  double periodMs() const { return 1000.0 * rateD / rateN; }

  // A deterministic spread in [-jitterMs, jitterMs].
  double nextJitter() {
    seed = seed * 1103515245u + 12345u;
    return jitterMs * (double((seed >> 8) % 20001) / 10000.0 - 1.0);
  }

  void skipSlots(int n) { clockMs += n * periodMs(); }

  void sendOne() {
    const double sentMs = clockMs + nextJitter();
    LedgerFrame f;
    f.rateN = rateN;
    f.rateD = rateD;
    f.timestamp = timestamps ? qint64(17000000000000000.0 + sentMs * 1e4) : 0;
    delayMs += delayGrowthMs;
    f.arrivalMs = qint64(std::floor(sentMs + 5 + delayMs));
    f.numbered = numbers;
    f.lostBefore = pendingLost;
    f.droppedBefore = pendingDropped;
    pendingLost = pendingDropped = 0;
    ledger.add(f);
    clockMs += spacing * periodMs();
  }

  int rateN = 60000, rateD = 1001;
  double clockMs = 0;
  double spacing = 1;
  double jitterMs = 0;
  double delayMs = 0;
  double delayGrowthMs = 0;
  bool timestamps = true;
  bool numbers = true;
  qint64 pendingLost = 0;
  qint64 pendingDropped = 0;
  quint32 seed = 7;
};
