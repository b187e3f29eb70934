#include "ndimetatypes.h"

#include "receivercounters.h"

void registerNdiMetaTypes() {
  static const bool registered = [] {
    qRegisterMetaType<const NDIlib_source_t*>("const NDIlib_source_t*");
    qRegisterMetaType<uint8_t*>("uint8_t*");
    qRegisterMetaType<ReceiverCounters>();
    return true;
  }();
  (void)registered;
}
