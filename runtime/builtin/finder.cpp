// Placeholder until discovery lands: no finder, no announcements.
#include "finder.h"

#include <unistd.h>

namespace tavo::builtin {

NDIlib_find_instance_t findCreate(const NDIlib_find_create_t*) { return nullptr; }
void findDestroy(NDIlib_find_instance_t) {}
bool findWaitForSources(NDIlib_find_instance_t, uint32_t) { return false; }
const NDIlib_source_t* findGetCurrentSources(NDIlib_find_instance_t, uint32_t* count) {
  if (count)
    *count = 0;
  return nullptr;
}

std::string localHostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

uint64_t announceSource(const std::string&, uint16_t) { return 0; }
void withdrawSource(uint64_t) {}

} // namespace tavo::builtin
