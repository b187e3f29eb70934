#pragma once

#include "countedframes.h"
#include "losscause.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The summary of a test record: per receiver what was received, what was lost
// and whether it kept the source's full rate, and how the test ended. The
// record's rows are the evidence (taken in by ReceiverAccumulator); the
// engine adds what the rows cannot hold (the exact rate, the runtime's frame
// counters, where the test and each receiver's stream ended).

constexpr qint64 Unknown = -1;

// What the engine knows about one receiver beyond its rows.
struct ReceiverFacts {
  QString sourceName;
  int receiverIndex = 0; // as in the record: 1 for the first
  int rateN = 0;         // the source's exact rate N / D; 0 / 0 when unknown
  int rateD = 0;
  qint64 framesReceived = Unknown; // video frames the runtime received for this receiver
  qint64 lostBefore = Unknown;     // sequence gaps: lost before this receiver
  qint64 droppedInside = Unknown;  // dropped by the receiver itself (queue or pool full)
  qint64 endTimeMs = Unknown;      // the end of the span judged, ms since the receiver's loop started
  QString codec = QStringLiteral("unknown"); // how the video crossed the network (videoCodecName)
  // When the receiver's stream ended before the test did (the source refused
  // or lost its connection, went away), on the same clock, and why, as the
  // runtime told; Unknown and empty for a receiver that received until the
  // test ended.
  qint64 streamEndMs = Unknown;
  QString endReason = QString();
  CountedFrames counted{}; // the receiver's own count of its source's frames, with evidence
  qint64 tolerance = 0;    // frames it may miss and still keep full rate (the test's)
};

// "SpeedHQ", "uncompressed" or "unknown" for a tavo_ndi_video_codec_e value.
QString videoCodecName(int codec);

struct ReceiverSummary {
  ReceiverFacts facts;
  int frames = 0;
  double meanFps = 0;    // frame intervals per second between the first and the last frame
  double nominalFps = 0; // exact when facts has a rate, else the record's integer rate
  bool nominalExact = false;
  double lowestFps = -1;   // lowest windowed fps once the window is full; -1 without a full window
  double shareAtRate = -1; // share of full-window samples at >= 99 % of nominal
  int frameLengthP50 = 0;
  int frameLengthP95 = 0;
  int frameLengthP99 = 0;
  int frameLengthMax = 0;
  int gaps = 0; // frame lengths above 1.5 frame periods
  int framesMissing = 0;
  qint64 closingSilenceMs = Unknown; // from the last frame to the end of the span judged
  qint64 longestSilenceMs = 0;       // the longest frame length or the closing silence
  bool fullRate = false;
  QStringList reasons;     // why not, for a short receiver
  QStringList sourceNotes; // what the source itself sent short: "the source sent 54.0 of 60.00 fps"
  LossJudgement loss;      // why frames went missing, with the evidence
};

// Thresholds of the verdict.
namespace SummaryLimits {
constexpr double MeanShare = 0.99;     // mean fps of nominal
constexpr double SampleShare = 0.99;   // a windowed sample "at rate"
constexpr double SamplesAtRate = 0.95; // share of samples that must be at rate
constexpr double GapPeriods = 1.5;     // a frame length counted as a gap
constexpr double SilencePeriods = 5;   // longest silence allowed
constexpr double MissingShare = 0.005; // frames missing of frames expected
} // namespace SummaryLimits

// The verdict rule: why a receiver with these figures did not keep full rate;
// empty when it did. A pure function of one receiver's figures and facts.
// With the receiver's own count (facts.counted) it is judged on frames
// (frameVerdictReasons); from the record alone by its arrival times: mean
// and windowed rates, silences and frames missing by the span.
QStringList verdictReasons(const ReceiverSummary& figures);
// The reasons for a person: frames that did not arrive named by their
// cause and its evidence ("the network delivered 9.8 of 13.6 Mbit/s (...):
// 612 frames lost") instead of by their count alone.
QStringList explainedReasons(const ReceiverSummary& figures);

// The same rule while the test still runs (figures so far, the span judged
// ending now): a receiver has not fallen short only because its measuring
// window is not full yet, nor for want of a first frame in its first seconds.
QStringList reasonsSoFar(const ReceiverSummary& figures);

// "4 of 4 receivers kept full rate", or which did not and why.
QString verdictLine(const QVector<ReceiverSummary>& receivers);
// One line for a person glancing at the result: "PASS — 4 of 4 receivers
// kept full rate", or "SHORT — receiver 3: 1.2 s without frames, ..." (the
// first short receiver, after how many were short when more than one).
QString verdictHeadline(const QVector<ReceiverSummary>& receivers);
bool allFullRate(const QVector<ReceiverSummary>& receivers);

// How a test ended.
enum class TestEnd {
  Unknown,     // not told (a summary of schema 1)
  Timer,       // it ran its whole length
  Stopped,     // the user pressed STOP
  Closed,      // the user closed the window
  Interrupted, // Ctrl-C or SIGTERM
  SourcesGone, // every receiver's stream ended before the test's end
};
// "timer", "stopped", "closed", "interrupted", "sources-gone"; empty for Unknown.
QString testEndName(TestEnd end);
TestEnd testEndFromName(const QString& name);
// Ended early by the person running it: judged over the time it ran.
bool endedByUser(TestEnd end);

// The test as a whole, for the summary file.
struct TestFacts {
  QDateTime start;
  qint64 plannedLengthMs = Unknown; // the measurement time chosen
  qint64 actualLengthMs = Unknown;  // from the start to the end
  TestEnd end = TestEnd::Unknown;
  QString mode; // "command line", "SINGLE", "MULTIPLE"
  QString runtime;
  QString host;
  QString kernel;
  QString cpu;
  qint64 tolerance = 0; // frames a receiver may miss and still keep full rate
};

// "every frame must arrive", "up to 3 frames may go missing per receiver".
QString toleranceLine(qint64 tolerance);
// What the sources themselves sent short, apart from the receivers' results:
// "the source sent 54.0 of 60.00 fps" (each source once, named when the test
// had several; segments after one another).
QStringList sourceLines(const QVector<ReceiverSummary>& receivers);

// "ran its whole length of 10 s", "stopped by the user at 4.0 s of 10 s", …;
// empty when the end is not known.
QString testEndLine(const TestFacts& test);

constexpr int SummarySchemaVersion = 2;

QJsonObject summaryJson(const QString& recordName, const TestFacts& test,
                        const QVector<ReceiverSummary>& receivers);
// The facts back from a summary file of schema 1 or 2 (for recomputing it
// from its record). A newer schema, or a count, time or rate outside what a
// test can produce (1e308 frames lost), refuses the file: false, with why
// (the entry and the field) in *error.
bool readSummaryFacts(const QJsonObject& json, TestFacts& test, QVector<ReceiverFacts>& receivers,
                      QString* error = nullptr);

// The summary file that belongs beside a record: the same name with .json.
QString summaryPathFor(const QString& recordPath);
