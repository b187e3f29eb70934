/*
 * Sorts the rows of a whole record by receiver, where a receiver is a source name together with an
 * index. add() passes each row to that receiver's accumulator, and summaries() pairs the
 * accumulators with the facts by the same key, so a receiver appears if it has either.
 */
#include "recordaccumulator.h"

#include <algorithm>

void RecordAccumulator::add(const RecordSample& sample) {
  // Consecutive rows often share a receiver, so the last position is tried before hashing the key.
  if (last < 0 || keys.at(last).second != sample.receiverIndex || keys.at(last).first != sample.sourceName) {
    const Key key(sample.sourceName, sample.receiverIndex);
    auto it = index.find(key);
    if (it == index.end()) {
      it = index.insert(key, accumulators.size());
      keys.append(key);
      accumulators.append(ReceiverAccumulator());
    }
    last = it.value();
  }
  accumulators[last].add(sample);
}

QVector<ReceiverSummary> RecordAccumulator::summaries(const QVector<ReceiverFacts>& facts) const {
  // Receivers that never received a frame have facts but no rows.
  QHash<Key, int> factIndex;
  QVector<Key> order = keys;
  for (int i = 0; i < facts.size(); ++i) {
    const Key key(facts.at(i).sourceName, facts.at(i).receiverIndex);
    if (!index.contains(key) && !factIndex.contains(key))
      order.append(key);
    // When facts repeat a key, the last one is used, while the key is listed once.
    factIndex.insert(key, i);
  }
  // Stable, so receivers with equal indices keep their order of first appearance: (B, 2), (A, 1),
  // (C, 2) becomes A, B, C.
  std::stable_sort(order.begin(), order.end(),
                   [](const Key& a, const Key& b) { return a.second < b.second; });
  const ReceiverAccumulator none;
  QVector<ReceiverSummary> result;
  result.reserve(order.size());
  for (const Key& key : order) {
    // A receiver with rows but no facts is judged with default facts that carry just its name and
    // index.
    ReceiverFacts known;
    known.sourceName = key.first;
    known.receiverIndex = key.second;
    const auto fact = factIndex.constFind(key);
    if (fact != factIndex.constEnd())
      known = facts.at(fact.value());
    const auto own = index.constFind(key);
    result.append((own == index.constEnd() ? none : accumulators.at(own.value())).summary(known));
  }
  return result;
}

QVector<ReceiverSummary> summariseRecord(const QVector<RecordSample>& samples,
                                         const QVector<ReceiverFacts>& facts) {
  RecordAccumulator record;
  for (const RecordSample& sample : samples)
    record.add(sample);
  return record.summaries(facts);
}
