/*
 * Runs time-limited searches for NDI sources on one finder that lives as long as the object.
 * start() waits for a first change through takeChange(), goes on taking changes until the list is
 * quiet, then emits finished() followed by the outcome. takeChange() leaves the array and its
 * count in members, which start() passes on.
 */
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
  const Kind kind = next;
  if (!finder) {
    emit finished();
    emit didFindNIDSources(nullptr, NoFinder);
    return;
  }
  const uint32_t quietMs = kind == Kind::Full ? FullQuietMs : FollowQuietMs;
  QElapsedTimer clock;
  clock.start();
  bool changed = takeChange(waitMs);
  // The runtime compares with the list this finder took last, so each
  // change seen here is a new one.
  QElapsedTimer quiet;
  quiet.start();
  // In a following search with changes at 1000 and 1200 ms, the quiet time restarts at 1200 and
  // the search ends near 1450.
  while (changed && !ended() && clock.elapsed() < waitMs && quiet.elapsed() < quietMs) {
    const qint64 left = qMin<qint64>(waitMs - clock.elapsed(), quietMs - quiet.elapsed());
    if (takeChange(left))
      quiet.restart();
  }
  if (!changed && kind == Kind::Full && !ended()) {
    sources = NDIlib_find_get_current_sources(finder, &count);
    changed = true;
  }
  emit finished();
  if (changed && !ended())
    emit didFindNIDSources(sources, static_cast<int>(count));
  else
    emit didFindNIDSources(nullptr, NoChange);
}

bool SourceFinder::takeChange(qint64 ms) {
  QElapsedTimer clock;
  clock.start();
  while (!ended()) {
    const qint64 left = ms - clock.elapsed();
    if (left <= 0)
      return false;
    if (NDIlib_find_wait_for_sources(finder, uint32_t(qMin<qint64>(left, SliceMs)))) {
      count = 0;
      sources = NDIlib_find_get_current_sources(finder, &count);
      return true;
    }
  }
  return false;
}
