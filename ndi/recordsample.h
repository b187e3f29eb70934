#pragma once

#include <QString>

// One row of a test record: one video frame of one receiver, as written
// (docs/record.md). The reader gives these back; the summary takes them in.
struct RecordSample {
  QString sourceName;
  int width = 0;
  int height = 0;
  double defaultFPS = 0;
  int time = 0;          // ms since the receiver's loop started
  int receiverIndex = 0; // as written: 1 for the first receiver
  double fps = 0;
  int frameLength = 0; // ms since the receiver's previous frame
};
