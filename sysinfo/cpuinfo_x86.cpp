// getCpuInfo on x86 processors: the CPUID instruction itself.
#include "cpuinfo.h"

#include <cpuid.h>

namespace {

CpuidRegisters executeCpuid(uint32_t leaf, uint32_t subleaf) {
  CpuidRegisters r;
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

} // namespace

void getCpuInfo(QString& brand, int& cores, int& logical, QString& instructions) {
  decodeCpuid(executeCpuid, brand, cores, logical, instructions);
}
