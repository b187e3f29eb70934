/*
 * Registers both types with Qt once per process, inside the thread-safe initialisation of a
 * function-local static.
 */
#include "ndimetatypes.h"

#include "receivercounters.h"

void registerNdiMetaTypes() {
  static const bool registered = [] {
    qRegisterMetaType<const NDIlib_source_t*>("const NDIlib_source_t*");
    qRegisterMetaType<ReceiverCounters>();
    return true;
  }();
  (void)registered;
}
