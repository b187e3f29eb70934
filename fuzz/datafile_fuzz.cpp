// Data files (*.tvx) come from anywhere a user finds one: the reader must
// stay within its bounds for any bytes, and what it reads must write out and
// read back as itself.
#include "mainwindow/datafile.h"

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "datafile_fuzz: %s\n", what);
    std::abort();
  }
}

void checkBounds(const DataFileContent& content) {
  for (const DataBlock& block : content.blocks) {
    require(DataFile::isBlockTag(block.tag), "block without a block tag");
    require(block.series.size() <= DataFile::maxSeries, "more series than a chart takes");
    for (const QVector<double>& rows : block.series) {
      require(rows.size() % block.columns() == 0, "a series ends inside a point");
      require(rows.size() / block.columns() <= DataFile::maxPoints, "more points than the bound");
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
  const DataFileContent content = DataFile::read(bytes);
  checkBounds(content);
  require(content.blocks.size() <= int(size), "more blocks than bytes");

  const QByteArray written = DataFile::write(content.testTag, content.blocks);
  const DataFileContent again = DataFile::read(written);
  require(again.fault.isEmpty(), "a written file does not read back whole");
  require(again.testTag == content.testTag && again.blocks.size() == content.blocks.size(),
          "a written file reads back differently");
  require(DataFile::write(again.testTag, again.blocks) == written, "writing what was read changes the file");
  return 0;
}
