#include "sourcefinder.h"

#include "ndimetatypes.h"

#include <QElapsedTimer>

SourceFinder::SourceFinder(uint32_t waitMs_)
    : waitMs(waitMs_) {
  registerNdiMetaTypes();
  finder = NDIlib_find_create_v2(nullptr);
}

SourceFinder::~SourceFinder() {
  if (finder)
    NDIlib_find_destroy(finder);
}

void SourceFinder::start() {
  if (!finder) {
    emit finished();
    emit didFindNIDSources(nullptr, NoFinder);
    return;
  }
  count = 0;
  if (waitForChange()) {
    sources = NDIlib_find_get_current_sources(finder, &count);
    emit finished();
    emit didFindNIDSources(sources, static_cast<int>(count));
  } else {
    emit finished();
    emit didFindNIDSources(nullptr, NoChange);
  }
}

bool SourceFinder::waitForChange() {
  // The runtime compares with what this finder delivered last, so a change
  // between two slices is seen by the next one.
  QElapsedTimer clock;
  clock.start();
  while (!stopRequested) {
    const qint64 left = qint64(waitMs) - clock.elapsed();
    if (left <= 0)
      return false;
    if (NDIlib_find_wait_for_sources(finder, uint32_t(qMin<qint64>(left, SliceMs))))
      return true;
  }
  return false;
}
