#pragma once

#include "recordaccumulator.h"
#include "recordfile.h"

#include <QMetaType>
#include <QObject>

// How far one receiver is from full rate while its test runs: why it has
// fallen short so far, nothing while it keeps full rate.
struct ReceiverStanding {
  QString sourceName;
  int receiverIndex = 0; // as in the record: 1 for the first
  QStringList reasons;
};

// What a finished test left: its facts and verdicts, and what became of its
// record and summary.
struct TestOutcome {
  TestFacts test;
  QVector<ReceiverSummary> receivers;
  QString recordPath;  // the record, once written
  QString summaryPath; // its summary, once written
  QString error;       // what could not be written and why; empty when both were
  QString rowsPath;    // where the rows so far are when the record could not be made
  bool written() const { return error.isEmpty(); }
};

// A receive test's rows and their summary, kept in a thread of the test's
// own: each batch of rows goes to the recording file as it comes and into
// the summary model; at the end the recording becomes the record and the
// summary is written beside it. Calls come queued from the test's thread.
class TestRecorder : public QObject {
  Q_OBJECT

public:
  TestRecorder();

  // Before the move to its thread: the recording file for a test started
  // at `start`, in folder (recordFolder() when empty); false with error().
  bool open(const QDateTime& start, const QString& folder = QString());
  QString error() const { return file.error(); }

  // Takes rows in (their numbers become those written); with the receivers'
  // facts so far, emits their standings too.
  void add(QVector<RecordSample> rows, const QVector<ReceiverFacts>& factsSoFar);
  void finish(const TestFacts& test, const QVector<ReceiverFacts>& facts);

signals:
  void standings(QVector<ReceiverStanding> standings);
  void finished(TestOutcome outcome);

private:
  RecordingFile file;
  RecordAccumulator record;
};

// Registers the types these signals carry across threads.
void registerRecorderMetaTypes();

Q_DECLARE_METATYPE(ReceiverStanding)
Q_DECLARE_METATYPE(TestOutcome)
