// Test records as tavo-report reads them: any bytes either read as a record
// or are refused with the line named; a record read is summarised, and what
// the writer would write of its samples reads back the same.
#include "ndi/recordaccumulator.h"
#include "ndi/recordfile.h"
#include "ndi/recordreader.h"
#include "ndi/recordsummary.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "record_fuzz: %s\n", what);
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
  const RecordReadResult record = readRecord(text);
  if (!record.ok()) {
    require(record.error.startsWith("line "), "an error names its line");
    require(record.samples.isEmpty(), "a refused record gives no samples");
    return 0;
  }
  const QVector<ReceiverSummary> summary = summariseRecord(record.samples, {});
  require(!verdictLine(summary).isEmpty(), "a verdict");
  summaryJson("record.csv", TestFacts{}, summary);

  QStringList rows;
  for (const RecordSample& s : record.samples)
    rows << recordRow(s.sourceName, s.width, s.height, s.defaultFPS, s.time, s.receiverIndex - 1, s.fps,
                      s.frameLength);
  const RecordReadResult again = readRecord((recordHeader() + '\n' + rows.join('\n') + '\n').toUtf8());
  require(again.ok() && again.samples.size() == record.samples.size(), "written rows read back");
  for (int i = 0; i < record.samples.size(); ++i)
    require(again.samples.at(i).sourceName == record.samples.at(i).sourceName &&
                again.samples.at(i).time == record.samples.at(i).time,
            "a name and a time read back as written");
  return 0;
}
