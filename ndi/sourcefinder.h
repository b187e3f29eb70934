#pragma once

#include "tavo_ndi.h"

#include <QObject>
#include <atomic>
#include <cstdint>

// The window's source discovery: one NDI finder for the object's life and one
// bounded search per start() (started through its thread's started()).
//
// didFindNIDSources carries the finder's array and its count, or a null array
// with NoFinder or NoChange in `no`. The array stays valid until the next
// search or the finder's destruction.
//
// A search waits up to waitMs for a change of the list; once one comes, it
// waits on until the list has not changed for the search's quiet time (a
// burst of announcements is one delivery), still within waitMs. A full search
// (the first one, or one the user asked for) delivers the list at its end even
// when nothing changed; a following search reports NoChange then.
//
// The waits are short slices, so requestStop() (from any thread) ends every
// search at once, and cancelSearch() the running one; an ended search reports
// NoChange.
class SourceFinder : public QObject {
  Q_OBJECT

public:
  static constexpr int NoFinder = 10000; // the finder could not be created
  static constexpr int NoChange = 10001; // the list did not change within the wait
  static constexpr uint32_t WaitMs = 5000;
  static constexpr uint32_t SliceMs = 50;
  static constexpr uint32_t FullQuietMs = 1000;  // a full search: the list has settled
  static constexpr uint32_t FollowQuietMs = 250; // a following search: the burst is over

  enum class Kind { Full, Follow };

  explicit SourceFinder(uint32_t waitMs = WaitMs);
  ~SourceFinder() override;

  // False when the runtime could not create the finder: every search then
  // reports NoFinder. The window tells the user right after creating it.
  bool hasFinder() const { return finder != nullptr; }

  // What the next start() does; set while no search runs (before the
  // thread starts). Full unless set.
  void setNextSearch(Kind kind) {
    next = kind;
    cancelRequested = false;
  }

  // Ends the running search and every later one at once. Thread-safe.
  void requestStop() { stopRequested = true; }
  // Ends the running search (or the one about to start) at once. Thread-safe.
  void cancelSearch() { cancelRequested = true; }

signals:
  void didFindNIDSources(const NDIlib_source_t* sources, int no);
  void finished();

public slots:
  void start();

private:
  bool ended() const { return stopRequested || cancelRequested; }
  // Waits up to `ms` for a change; takes the new list when one comes.
  bool takeChange(qint64 ms);

  const uint32_t waitMs;
  Kind next = Kind::Full;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> cancelRequested{false};
  NDIlib_find_instance_t finder = nullptr;
  const NDIlib_source_t* sources = nullptr;
  uint32_t count = 0;
};
