#pragma once

#include "countedframes.h"

#include <QString>
#include <QVector>

// Why a receiver's frames went missing, from the evidence it gathered: its
// own count (lost before it, dropped inside it) and its side of the
// connection once a second. Pure, so that the rules can be checked on
// fixture evidence.
//
// The rules, over the seconds in which frames went missing:
// - receiver: frames were dropped inside it; or its reading and decoding took
//   80 % of the frame period or more per frame; or more than two frames
//   waited unread in its socket in most of those seconds (it fell behind);
//   or the sender's TCP was held back by the receiver's window half the
//   time or more (it did not read);
// - network: else, when the path lost packets (segments out of order at the
//   receiver, retransmitted at the sender), the sender's TCP was held back
//   by the path half the time or more, the round trip grew (to more than
//   double its lowest, by 10 ms or more: a queue on the path), or nothing at
//   all arrived for a second;
// - sender: else: its queue dropped frames while the receiver kept up and
//   the path carried what it was given;
// - unknown: frames are missing but the runtime gives no evidence (or counts
//   no numbers, so lost is not told from never sent).
// Frames still on their way at the stop (the receiver behind its source)
// are judged alike over the last seconds.

enum class LossCause { None, Receiver, Network, Sender, Unknown };

struct LossPart {
  LossCause cause = LossCause::None;
  qint64 frames = 0;
  QString evidence; // in words, ending with the frames: "...: 612 frames lost"
};

struct LossJudgement {
  LossCause cause = LossCause::None; // of most of the frames
  QVector<LossPart> parts;           // one per cause, most frames first
  // What was measured over the seconds with losses; -1 where not.
  double busyMsPerFrame = -1;
  double periodMs = -1;
  qint64 socketQueuedBytesMax = -1;
  qint64 outOfOrder = -1;
  double deliveredMbps = -1;
  double streamMbps = -1;
  double roundTripMsLowest = -1;
  double roundTripMsHighest = -1;
  qint64 senderRetransmits = -1;
  double senderBusyShare = -1; // of the time: sending, held back by the path
  double senderRwndShare = -1; // of the time: held back by the receiver's window
};

namespace LossLimits {
constexpr double BusyShare = 0.8;        // of the period, per frame
constexpr double BacklogFrames = 2;      // frames unread in the socket
constexpr double BacklogSeconds = 0.5;   // share of the seconds with losses
constexpr double RoundTripGrowth = 2;    // times the lowest
constexpr double RoundTripGrowthMs = 10; // and at least this much
constexpr double HeldBackShare = 0.5;    // of the time, the sender's TCP
constexpr int EndSeconds = 3;            // looked at for frames not received by the end
} // namespace LossLimits

LossJudgement judgeLoss(const CountedFrames& counted);

// "receiver", "network", "sender", "unknown", "none".
QString lossCauseName(LossCause cause);
