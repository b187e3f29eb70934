#pragma once

#include "tavo_ndi.h"

#include <QMetaType>

Q_DECLARE_METATYPE(const NDIlib_source_t*)

// Lets the engine's signals with NDI pointers and counters travel through
// queued connections. Safe to call any number of times, from any thread.
void registerNdiMetaTypes();
