#pragma once

#include "tavo_ndi.h"

#include <QMetaType>
#include <cstdint>

Q_DECLARE_METATYPE(const NDIlib_source_t*)

// Lets the engine's signals with NDI pointers and frame buffers travel through
// queued connections. Safe to call any number of times, from any thread.
void registerNdiMetaTypes();
