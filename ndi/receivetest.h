#pragma once

#include "ndi/framesink.h"
#include "ndi/summarycollector.h"
#include "ndi/testrecorder.h"
#include "tavo_ndi.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <memory>

class ReceiverController;

// One receive test, SINGLE or MULTIPLE, behind both front ends: it owns the
// receiver controllers, the test's timer, how the test ended, the receivers'
// counters and the rows, which a TestRecorder in a thread of its own writes
// to the record while they come and summarises. The front ends start it, show
// what it reports and say how it ended.
//
// A test runs until its timer fires, a front end stops it (the user's STOP,
// the window closing, Ctrl-C / SIGTERM), or every receiver has ended on its
// own. Then every receiver is told to stop; frames that arrived before the
// end still count, later ones not. When the last receiver has ended (or a
// few seconds later, for one that hangs), the record and its summary are
// written and finished() follows. It lives in the thread that created it,
// which needs an event loop.
class ReceiveTest : public QObject {
  Q_OBJECT

public:
  struct Source {
    NDIlib_source_t source{}; // its pointers stay valid until finished()
    int sourceIndex = 0;      // in the front end's source list
    QString name;
    int receivers = 1;
    int graphBase = 0;     // the first receiver's series number
    double nominalFps = 0; // its frame rate when known (for the record's expected size)
  };
  struct Plan {
    QString mode; // "command line", "SINGLE", "MULTIPLE"
    qint64 lengthMs = 0;
    QVector<Source> sources;
    QString runtime;
    QString cpu;
    // The first receiver of each source offers its frames here (the
    // preview's feed); none when null.
    std::shared_ptr<FrameSink> frameSink;
  };

  explicit ReceiveTest(QObject* parent = nullptr);
  // Stops and waits for receivers still running; an unfinished test leaves
  // its rows in the recording file.
  ~ReceiveTest() override;

  // About the bytes the record and summary of this plan take: a row per
  // frame of every receiver for the whole length (at 60 fps where a source's
  // rate is not known).
  static qint64 expectedRecordBytes(const Plan& plan);
  // A warning for the user when the record folder has less room than that;
  // empty when it has enough, or cannot say.
  static QString spaceWarning(const Plan& plan);

  // Opens the recording and starts every receiver and the timer. False,
  // with nothing started, when the test could not record (startError() says
  // why).
  bool start(const Plan& plan);
  QString startError() const { return failure; }

  // A front end ends the test early: Stopped, Closed or Interrupted. Once
  // the test is ending, later stops change nothing.
  void stop(TestEnd reason);

  bool measuring() const { return running && !summary.ended(); }
  bool isFinished() const { return done; }
  TestEnd endReason() const { return summary.test().end; }
  // Valid once finished() came.
  const TestOutcome& outcome() const { return result; }

signals:
  // Every sample that counts, as ReceiverController::sourceFrameReceived.
  void sourceFrameReceived(double fps, int time, int format, double defaultFPS, int width, int height,
                           int dataRate, int ping, int sourceIndex, int indexNum);
  // A receiver (of the source at sourceIndex) has fallen short so far
  // (why), or keeps full rate again.
  void receiverStanding(int sourceIndex, int indexNum, bool fallenShort, const QString& why);
  // The measuring is over: the receivers are told to stop.
  void measuringEnded(TestEnd reason);
  // Every receiver of one source has ended.
  void sourceFinished(int sourceIndex);
  // The record and summary are written, or could not be: outcome().
  void finished();

private:
  void onSample(double fps, int time, int format, double defaultFPS, int width, int height, int dataRate,
                int ping, int sourceIndex, int indexNum);
  void onCounters(const ReceiverCounters& counters, int sourceIndex, int indexNum);
  void onControllerFinished(ReceiverController* controller);
  void onStandings(const QVector<ReceiverStanding>& standings);
  void onRecorded(const TestOutcome& outcome);
  void endMeasuring(TestEnd reason);
  void sendRows(bool withStandings);
  void finishRecord();
  void tellStanding(int indexNum, const QStringList& reasons);
  static qint64 nowMs();

  QHash<int, QString> names; // by source index
  QHash<int, int> sourceOf;  // source index by series number
  QList<ReceiverController*> controllers;
  SummaryCollector summary;
  QHash<int, qint64> loopStarts; // by series number
  QHash<int, bool> fallenShort;  // by series number: what was told last
  QVector<RecordSample> batch;
  QTimer testTimer;
  QTimer batchTimer;
  QTimer endLimit;
  int batches = 0;
  TestRecorder* recorder = nullptr;
  QThread recorderThread;
  QString failure;
  TestOutcome result;
  bool running = false;
  bool finishing = false;
  bool done = false;
};
