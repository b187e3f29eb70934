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
// A search waits up to waitMs in short slices, so requestStop() (from any
// thread) ends it within one slice; a stopped search reports NoChange.
class SourceFinder : public QObject {
  Q_OBJECT

public:
  static constexpr int NoFinder = 10000; // the finder could not be created
  static constexpr int NoChange = 10001; // the list did not change within the wait
  static constexpr uint32_t WaitMs = 5000;
  static constexpr uint32_t SliceMs = 50;

  explicit SourceFinder(uint32_t waitMs = WaitMs);
  ~SourceFinder() override;

  // False when the runtime could not create the finder: every search then
  // reports NoFinder. The window tells the user right after creating it.
  bool hasFinder() const { return finder != nullptr; }

  // Ends the running search and every later one at once. Thread-safe.
  void requestStop() { stopRequested = true; }

signals:
  void didFindNIDSources(const NDIlib_source_t* sources, int no);
  void finished();

public slots:
  void start();

private:
  bool waitForChange();

  const uint32_t waitMs;
  std::atomic<bool> stopRequested{false};
  NDIlib_find_instance_t finder = nullptr;
  const NDIlib_source_t* sources = nullptr;
  uint32_t count = 0;
};
