// Which vector code the runtime's pixel loops take. AVX2 where the CPU (and
// the operating system) has it, else the plain path; TAVO_NDI_SIMD=plain
// forces the plain path, for comparison and for tests on AVX2 machines.
#pragma once

// Marks a function compiled for AVX2 (called only when cpuHasAvx2()).
#if defined(__x86_64__) || defined(__i386__)
#define TAVO_HAVE_AVX2 1
#define TAVO_AVX2 __attribute__((target("avx2")))
#else
#define TAVO_HAVE_AVX2 0
#endif

namespace tavo::builtin {

enum class SimdPath { Plain, Avx2 };

// Decided once per process.
SimdPath simdPath();
// Whether this CPU can run the AVX2 path at all (whatever the environment says).
bool cpuHasAvx2();

} // namespace tavo::builtin
