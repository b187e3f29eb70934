#pragma once

#include "countedframes.h"
#include "recordreader.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The summary of a test record: per receiver what was received, what was lost
// and whether it kept the source's full rate. The record's rows are the
// evidence; the engine adds what the rows cannot hold (the exact rate, the
// runtime's frame counters, the silence after the last frame).

constexpr qint64 Unknown = -1;

// What the engine knows about one receiver beyond its rows.
struct ReceiverFacts {
  QString sourceName;
  int receiverIndex = 0; // as in the record: 1 for the first
  int rateN = 0;         // the source's exact rate N / D; 0 / 0 when unknown
  int rateD = 0;
  qint64 framesReceived = Unknown;           // video frames the runtime received for this receiver
  qint64 lostBefore = Unknown;               // sequence gaps: lost before this receiver
  qint64 droppedInside = Unknown;            // dropped by the receiver itself (queue or pool full)
  qint64 endTimeMs = Unknown;                // the test's end, ms since the receiver's loop started
  QString codec = QStringLiteral("unknown"); // how the video crossed the network (videoCodecName)
  QString endReason{};                       // why it ended by itself (refused, lost); empty when it did not
  CountedFrames counted{};                   // the receiver's own count of its source's frames, with evidence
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
  qint64 closingSilenceMs = Unknown; // from the last frame to the test's end
  qint64 longestSilenceMs = 0;       // the longest frame length or the closing silence
  bool fullRate = false;
  QStringList reasons; // why not, for a short receiver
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

// The nearest-rank percentile (0 < p <= 100) of values; 0 for no values.
int percentile(QVector<int> values, double p);

// One receiver from its own samples, in the order they were recorded.
ReceiverSummary summariseReceiver(const QVector<RecordSample>& samples, const ReceiverFacts& facts);

// Every receiver of a record by receiver index; facts are
// matched by source name and receiver index.
QVector<ReceiverSummary> summariseRecord(const QVector<RecordSample>& samples,
                                         const QVector<ReceiverFacts>& facts);

// "4 of 4 receivers kept full rate", or which did not.
QString verdictLine(const QVector<ReceiverSummary>& receivers);

// The test as a whole, for the summary file.
struct TestFacts {
  QDateTime start;
  qint64 lengthMs = Unknown;
  QString mode; // "command line", "SINGLE", "MULTIPLE"
  QString runtime;
  QString host;
  QString kernel;
  QString cpu;
};

constexpr int SummarySchemaVersion = 1;

QJsonObject summaryJson(const QString& recordName, const TestFacts& test,
                        const QVector<ReceiverSummary>& receivers);
// The facts back from a summary file (for recomputing it from its record).
// A count, time or rate outside what a test can produce (1e308 frames lost)
// refuses the file: false, with the entry and the field named in *error.
bool readSummaryFacts(const QJsonObject& json, TestFacts& test, QVector<ReceiverFacts>& receivers,
                      QString* error = nullptr);

// The summary file that belongs beside a record: the same name with .json.
QString summaryPathFor(const QString& recordPath);
// Reads the record back, summarises it and writes the summary beside it;
// false with error set when either file fails.
bool writeSummaryBeside(const QString& recordPath, const TestFacts& test, const QVector<ReceiverFacts>& facts,
                        QString* error = nullptr);
