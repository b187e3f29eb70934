#include "dynamiclibrary.h"

namespace tavo::runtime {

// The runtime ships as one dylib.
std::vector<std::string> DynamicLibrary::runtimeNames() {
  return {"libndi.dylib"};
}

} // namespace tavo::runtime
