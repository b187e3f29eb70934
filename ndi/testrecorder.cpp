/*
 * Writes each batch of rows to the recording file and feeds the same rows to the accumulator,
 * whose summaries serve both the standings during a test and its final outcome. open() comes
 * first, then add() for each batch, then finish(), which emits one finished signal whether or not
 * the files could be written.
 */
#include "testrecorder.h"

#include <QFileInfo>

TestRecorder::TestRecorder() {
  registerRecorderMetaTypes();
}

bool TestRecorder::open(const QDateTime& start, const QString& folder) {
  return file.open(start, folder);
}

void TestRecorder::add(QVector<RecordSample> rows, const QVector<ReceiverFacts>& factsSoFar) {
  QByteArray text;
  for (RecordSample& sample : rows) {
    // The row is formatted before the sample is accumulated, so the summary works on the numbers
    // as written.
    text += recordRow(sample);
    text += '\n';
    record.add(sample);
  }
  // A failed write is told at the end; the summary goes on counting.
  file.append(text);
  if (factsSoFar.isEmpty())
    return;
  QVector<ReceiverStanding> list;
  for (const ReceiverSummary& r : record.summaries(factsSoFar))
    list.append({r.facts.sourceName, r.facts.receiverIndex, reasonsSoFar(r)});
  emit standings(list);
}

void TestRecorder::finish(const TestFacts& test, const QVector<ReceiverFacts>& facts) {
  TestOutcome outcome;
  outcome.test = test;
  outcome.receivers = record.summaries(facts);
  // Without a complete record no summary file is written, but the outcome still carries the
  // receivers' verdicts.
  if (!file.complete()) {
    outcome.error = file.error();
    if (QFileInfo::exists(file.path()))
      outcome.rowsPath = file.path();
    emit finished(outcome);
    return;
  }
  outcome.recordPath = file.path();
  QString error;
  if (writeSummaryBeside(outcome.recordPath, test, outcome.receivers, &error))
    outcome.summaryPath = summaryPathFor(outcome.recordPath);
  else
    outcome.error = error;
  emit finished(outcome);
}

void registerRecorderMetaTypes() {
  qRegisterMetaType<TestOutcome>();
  qRegisterMetaType<QVector<ReceiverStanding>>();
}
