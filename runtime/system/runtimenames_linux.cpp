/*
 * Lists the Linux library names, version 6 before version 5.
 */
#include "dynamiclibrary.h"

namespace tavo::runtime {

std::vector<std::string> DynamicLibrary::runtimeNames() {
  return {"libndi.so.6", "libndi.so.5"};
}

} // namespace tavo::runtime
