#pragma once

#include "tavo_ndi.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

// The window's own copy of one discovery delivery: the names and URL
// addresses, and an NDIlib_source_t array pointing into them. The finder's
// array is replaced by its next search, possibly before the window has
// handled the delivery, and receivers keep their source's pointers for as
// long as they run: everything the window hands out points in here. Shared
// (std::shared_ptr) by the lists and every probe and test started from it.
class SourceSnapshot {
public:
  // Copies the first count entries of sources (none when sources is null);
  // generation numbers the deliveries.
  SourceSnapshot(const NDIlib_source_t* sources, int count, std::uint64_t generation);

  SourceSnapshot(const SourceSnapshot&) = delete;
  SourceSnapshot& operator=(const SourceSnapshot&) = delete;

  int count() const { return entries.size(); }
  std::uint64_t generation() const { return number; }
  // Null when empty.
  const NDIlib_source_t* sources() const { return entries.isEmpty() ? nullptr : entries.constData(); }
  // The source's name, decoded once; empty outside 0 .. count() - 1.
  QString name(int index) const { return decodedNames.value(index); }

private:
  std::uint64_t number;
  QVector<QByteArray> names;
  QVector<QByteArray> urls;
  QVector<QString> decodedNames;
  QVector<NDIlib_source_t> entries;
};
