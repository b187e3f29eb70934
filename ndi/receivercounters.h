#pragma once

#include "countedframes.h"

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// What the NDI runtime counted for one receiver, with the source's exact
// frame rate, and what the receiver counted itself frame by frame. A count of
// -1 is one the runtime does not report.
struct ReceiverCounters {
  qint64 videoFrames = -1;   // video frames the runtime received for this receiver
  qint64 lostBefore = -1;    // never reached it: dropped by the sender for it, or lost on the way
  qint64 droppedInside = -1; // reached it but were dropped there (its queue or frame pool full)
  qint64 videoBytes = -1;    // bytes of video read off the connection, dropped frames included
  int rateN = 0;             // the last video frame's rate N / D; 0 / 0 before the first
  int rateD = 0;
  qint64 loopStartMs = 0;     // when the capture loop started, on the monotonic clock
  qint64 loopEndMs = -1;      // when it ended, in ms since it started; -1 while it runs
  int codec = 0;              // the wire codec of the last video frame (tavo_ndi_video_codec_e); 0 unknown
  bool endedByItself = false; // its loop ended because capturing failed, not because it was told to stop
  // Why the receiver ended by itself, as the runtime tells ("the source
  // refused the connection: ..."); empty while it runs, when it was
  // stopped, or when the runtime does not say.
  QString endReason;
  CountedFrames counted;
};

Q_DECLARE_METATYPE(ReceiverCounters)
