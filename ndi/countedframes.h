#pragma once

#include "frameledger.h"

#include <QJsonObject>
#include <QVector>

// A receiver's side of its connection at one moment, as the built-in runtime
// tells it (tavo_ndi_recv_get_status): what tells a receiver that could not
// keep up from a path that could not carry the stream. Counts run from the
// connection's start; -1 is a figure the runtime or system does not give.
struct LinkSample {
  qint64 atMs = 0;               // on the receiver's clock (ms since its capture loop started)
  qint64 framesRead = -1;        // video frames read whole off the connection
  qint64 lostBefore = -1;        // numbered by the sender, never reached the receiver
  qint64 droppedInside = -1;     // read, then dropped inside the receiver
  qint64 queuedFrames = -1;      // read, waiting in the runtime's queue for a capture
  qint64 busyFrames = -1;        // frames the receiving thread found waiting whole in its socket
  qint64 busyUs = -1;            // its time to read and decode those, in all
  qint64 socketQueuedBytes = -1; // arrived at the socket, not yet read
  qint64 bytesReceived = -1;     // TCP payload the connection received
  qint64 videoBytes = -1;        // video messages read off it, each whole
  qint64 outOfOrder = -1;        // TCP segments that arrived out of order: a packet lost on the path
  qint64 roundTripUs = -1;
  // The sender's end, as its frames tell it: its queue's drops for this
  // connection, and its TCP's retransmissions, delivery rate (bytes/s) and
  // time (us) sending limited by the path, held back by the receiver's
  // window, and by its own send buffer.
  qint64 senderQueueDrops = -1;
  qint64 senderRetransmits = -1;
  qint64 senderDeliveryRate = -1;
  qint64 senderBusyUs = -1;
  qint64 senderRwndLimitedUs = -1;
  qint64 senderSndbufLimitedUs = -1;
};

// What a receiver counted of its source's frames until the test's stop: the
// ledger's segments, and the evidence that may tell why frames went missing.
struct CountedFrames {
  // False when the receiver kept no count at all (tavo-monitor's, which run
  // for days): the summary then says null, not a count of 0.
  bool kept = true;
  FrameCounting counting = FrameCounting::ArrivalTimes;
  QVector<RateSegment> segments;
  // The stop on the receiver's clock: frames captured after it are not
  // counted. -1 while it runs and when it ended by itself first.
  qint64 untilMs = -1;
  // Frames captured between the stop and the receiver seeing it: they were
  // still on their way at the stop, like those the last link sample shows.
  qint64 capturedAfterStop = 0;
  // How far behind its source the receiver was at the stop, and the most it
  // fell behind during the test (FrameLedger::lagMs); -1 without the
  // sender's clock (and at the stop, for a receiver that ended by itself).
  qint64 lagAtEndMs = -1;
  qint64 longestLagMs = -1;
  // About once a second, the last one taken when the receiver saw the stop
  // (or ended): the frames still in its queue and socket then. Empty for a
  // runtime that does not tell.
  QVector<LinkSample> link;

  qint64 frames() const;
  qint64 due() const;
  qint64 lost() const;
  qint64 droppedInside() const;
  qint64 notSent() const;
  // Frames the source sent more than a period before the stop (less the
  // quickest path delay) that had not arrived by then: on their way, or to
  // be found lost on the way. Only while the stream still flowed at the end
  // (bytes arriving, or waiting in the socket or the runtime's queue): a
  // stream gone silent is a silence at the end, not frames on their way.
  qint64 lateAtEnd() const;
};

// "sender numbers", "sender clock", "arrival times".
QString countingName(FrameCounting counting);

QJsonObject countedFramesJson(const CountedFrames& counted);
// Back from a summary file (an older one without it gives the empty count);
// false, with why, for a figure outside what a test can produce.
bool countedFramesFromJson(const QJsonObject& json, CountedFrames* out, QString* why);
