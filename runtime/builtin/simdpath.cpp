#include "simdpath.h"

#include <cstdlib>
#include <cstring>

namespace tavo::builtin {

bool cpuHasAvx2() {
#if TAVO_HAVE_AVX2
  // Also checks that the system saves the AVX registers (XGETBV).
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

SimdPath simdPath() {
  static const SimdPath path = [] {
    const char* forced = std::getenv("TAVO_NDI_SIMD");
    if (forced && std::strcmp(forced, "plain") == 0)
      return SimdPath::Plain;
    return cpuHasAvx2() ? SimdPath::Avx2 : SimdPath::Plain;
  }();
  return path;
}

} // namespace tavo::builtin
