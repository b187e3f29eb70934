#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// What one CPUID instruction answers for a leaf and sub-leaf.
struct CpuidRegisters {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};
using CpuidReader = std::function<CpuidRegisters(uint32_t leaf, uint32_t subleaf)>;

// The processor's brand string, cores and logical processors per package, and
// its instruction-set extensions, each name followed by one blank. Always
// succeeds; safe from any thread.
void getCpuInfo(QString& brand, int& cores, int& logical, QString& instructions);
// getCpuInfo's brand string without its padding blanks, for reports.
QString cpuBrand();

// The decoding of getCpuInfo on x86, over any source of CPUID answers.
void decodeCpuid(const CpuidReader& cpuid, QString& brand, int& cores, int& logical, QString& instructions);

// The same facts from the kernel's CPU description (/proc/cpuinfo), for
// processors without CPUID: brand from "model name" (or "Hardware", "cpu
// model", "Processor"), logical = the "processor" entries, cores = distinct
// (physical id, core id) pairs when the kernel names them, else logical;
// instructions = the "Features" (or "flags") names, each followed by a blank.
void parseKernelCpuInfo(const QString& text, QString& brand, int& cores, int& logical, QString& instructions);
