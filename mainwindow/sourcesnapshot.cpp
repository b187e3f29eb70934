#include "sourcesnapshot.h"

SourceSnapshot::SourceSnapshot(const NDIlib_source_t* sources, int count, std::uint64_t generation)
    : number(generation) {
  const int n = sources ? qMax(0, count) : 0;
  names.reserve(n);
  urls.reserve(n);
  decodedNames.reserve(n);
  for (int i = 0; i < n; ++i) {
    // A QByteArray always ends in a NUL, so constData() is a C string; a
    // missing text stays a null pointer.
    names.append(sources[i].p_ndi_name ? QByteArray(sources[i].p_ndi_name) : QByteArray());
    urls.append(sources[i].p_url_address ? QByteArray(sources[i].p_url_address) : QByteArray());
    decodedNames.append(QString::fromUtf8(names.last()));
  }
  // The vectors are complete: their buffers no longer move.
  entries.resize(n);
  for (int i = 0; i < n; ++i) {
    entries[i].p_ndi_name = names.at(i).isNull() ? nullptr : names.at(i).constData();
    entries[i].p_url_address = urls.at(i).isNull() ? nullptr : urls.at(i).constData();
  }
}
