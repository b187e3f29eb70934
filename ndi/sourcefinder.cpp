#include "sourcefinder.h"

#include "ndimetatypes.h"

SourceFinder::SourceFinder() {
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
  if (NDIlib_find_wait_for_sources(finder, WaitMs)) {
    sources = NDIlib_find_get_current_sources(finder, &count);
    emit finished();
    emit didFindNIDSources(sources, static_cast<int>(count));
  } else {
    emit finished();
    emit didFindNIDSources(nullptr, NoChange);
  }
}
