#pragma once

#include "receiveraccumulator.h"

#include <QHash>
#include <QPair>
#include <QVector>

// Every receiver of a record, taken in row by row (ReceiverAccumulator each),
// found by source name and receiver index in constant time: the summary of a
// record of any length and any number of receivers costs one pass.
class RecordAccumulator {
public:
  void add(const RecordSample& sample);
  // Every receiver with rows or facts, by receiver index (receivers of one
  // index in the order their first row came); facts matched by source name
  // and receiver index.
  QVector<ReceiverSummary> summaries(const QVector<ReceiverFacts>& facts) const;
  int receivers() const { return accumulators.size(); }

private:
  using Key = QPair<QString, int>;
  QHash<Key, int> index;
  QVector<Key> keys;
  QVector<ReceiverAccumulator> accumulators;
  int last = -1; // rows of one receiver tend to come in runs
};

// The summary of a whole record in memory.
QVector<ReceiverSummary> summariseRecord(const QVector<RecordSample>& samples,
                                         const QVector<ReceiverFacts>& facts);
