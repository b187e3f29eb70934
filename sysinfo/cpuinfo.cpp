/*
 * Turns raw processor descriptions into a brand, core counts and a blank-separated list of
 * extensions. There are two independent decoders: decodeCpuid queries a CPUID reader passed in by
 * the caller, and parseKernelCpuInfo scans text in the /proc/cpuinfo format. Neither touches the
 * hardware or a file itself, so both can be run on captured answers. cpuBrand goes through
 * getCpuInfo and keeps just the trimmed brand.
 */
#include "cpuinfo.h"

#include <QSet>
#include <QStringList>

#include <cstring>

namespace {

// The values index `leaves` and `available` in decodeCpuid, so a new leaf also needs larger arrays
// there and its own availability check.
enum Leaf { Basic1, Basic7, Extended1 };
enum Register { Ebx, Ecx, Edx };

struct Extension {
  const char* name;
  Leaf leaf;
  Register reg;
  int bit;
};

// Output order is this table's order, not the alphabet's.
const Extension extensions[] = {
    {"MMX", Basic1, Edx, 23},       {"x64", Extended1, Edx, 29},     {"ABM", Extended1, Ecx, 5},
    {"RDRAND", Basic1, Ecx, 30},    {"BMI1", Basic7, Ebx, 3},        {"BMI2", Basic7, Ebx, 8},
    {"ADX", Basic7, Ebx, 19},       {"PREFETCHWT1", Basic7, Ecx, 0}, {"SSE", Basic1, Edx, 25},
    {"SSE2", Basic1, Edx, 26},      {"SSE3", Basic1, Ecx, 0},        {"SSSE3", Basic1, Ecx, 9},
    {"SSE41", Basic1, Ecx, 19},     {"SSE42", Basic1, Ecx, 20},      {"SSE4a", Extended1, Ecx, 6},
    {"AES", Basic1, Ecx, 25},       {"SHA", Basic7, Ebx, 29},        {"AVX", Basic1, Ecx, 28},
    {"XOP", Extended1, Ecx, 11},    {"FMA3", Basic1, Ecx, 12},       {"FMA4", Extended1, Ecx, 16},
    {"AVX2", Basic7, Ebx, 5},       {"AVX512F", Basic7, Ebx, 16},    {"AVX512CD", Basic7, Ebx, 28},
    {"AVX512PF", Basic7, Ebx, 26},  {"AVX512ER", Basic7, Ebx, 27},   {"AVX512VL", Basic7, Ebx, 31},
    {"AVX512BW", Basic7, Ebx, 30},  {"AVX512DQ", Basic7, Ebx, 17},   {"AVX512IFMA", Basic7, Ebx, 21},
    {"AVX512VBMI", Basic7, Ecx, 1},
};

uint32_t registerOf(const CpuidRegisters& r, Register reg) {
  switch (reg) {
  case Ebx:
    return r.ebx;
  case Ecx:
    return r.ecx;
  case Edx:
    return r.edx;
  }
  return 0;
}

} // namespace

void decodeCpuid(const CpuidReader& cpuid, QString& brand, int& cores, int& logical, QString& instructions) {
  const CpuidRegisters leaf0 = cpuid(0, 0);
  char vendorText[13] = {};
  // CPUID spells the vendor across EBX, EDX, ECX, in that order and not the registers'
  // alphabetical one.
  std::memcpy(vendorText, &leaf0.ebx, 4);
  std::memcpy(vendorText + 4, &leaf0.edx, 4);
  std::memcpy(vendorText + 8, &leaf0.ecx, 4);
  const QByteArray vendor(vendorText, 12);

  // Bits 16 to 23 of EBX hold the count: 0x00100800 gives 0x10, which is 16.
  logical = static_cast<int>((cpuid(1, 0).ebx >> 16) & 0xff);
  // Vendors other than the two below keep the logical count as their core count. Both vendor
  // fields store the count minus one, so a field of 7 means 8 cores.
  cores = logical;
  if (vendor == "GenuineIntel")
    cores = static_cast<int>(((cpuid(4, 0).eax >> 26) & 0x3f) + 1);
  else if (vendor == "AuthenticAMD")
    cores = static_cast<int>((cpuid(0x80000008u, 0).ecx & 0xff) + 1);

  // A leaf above the reported maximum must not be decoded: Intel processors answer one with the
  // data of their highest basic leaf, whose bits would pass for extensions. Leaves that are not
  // available stay zeroed and their table rows are skipped.
  const int highestBasic = static_cast<int>(leaf0.eax);
  const uint32_t highestExtended = cpuid(0x80000000u, 0).eax;

  CpuidRegisters leaves[3];
  bool available[3] = {false, false, false};
  if (highestBasic >= 1) {
    leaves[Basic1] = cpuid(1, 0);
    available[Basic1] = true;
  }
  if (highestBasic >= 7) {
    leaves[Basic7] = cpuid(7, 0);
    available[Basic7] = true;
  }
  if (highestExtended >= 0x80000001u) {
    leaves[Extended1] = cpuid(0x80000001u, 0);
    available[Extended1] = true;
  }

  instructions.clear();
  for (const Extension& e : extensions) {
    // The shift binds tighter than the mask, so this tests a single bit: for AVX2 it is bit 5 of
    // leaf 7's EBX.
    if (available[e.leaf] && (registerOf(leaves[e.leaf], e.reg) >> e.bit & 1u))
      instructions += QLatin1String(e.name) + QLatin1Char(' ');
  }

  // Only leaves 80000002h to 80000004h carry the brand; reading the other
  // extended leaves first changes nothing.
  char buffer[64] = {};
  // Capping at the processor's own maximum leaves the brand partly filled or empty when brand
  // leaves are absent.
  const uint32_t lastBrandLeaf = highestExtended < 0x80000004u ? highestExtended : 0x80000004u;
  for (uint32_t n = 0x80000002u; n <= lastBrandLeaf; ++n) {
    const CpuidRegisters r = cpuid(n, 0);
    // Each leaf supplies 16 characters: 80000003h lands at offset 16, and the three together fill
    // 48 of the 64 bytes, so a terminating zero always remains.
    char* part = buffer + 16 * (n - 0x80000002u);
    std::memcpy(part, &r.eax, 4);
    std::memcpy(part + 4, &r.ebx, 4);
    std::memcpy(part + 8, &r.ecx, 4);
    std::memcpy(part + 12, &r.edx, 4);
  }
  brand = QString::fromLatin1(buffer, static_cast<int>(strnlen(buffer, sizeof buffer)));
}

void parseKernelCpuInfo(const QString& text, QString& brand, int& cores, int& logical,
                        QString& instructions) {
  brand.clear();
  instructions.clear();
  logical = 0;
  // Hyper-threads of one core repeat the same "physical id/core id" pair, and the set collapses
  // them: four entries with pairs 0/0, 0/1, 0/0, 0/1 give 2 cores.
  QSet<QString> physicalCores;
  // Carried over from line to line, so "physical id" has to precede the "core id" it qualifies.
  QString physicalId;
  QString features;
  // Brand keys from the most to the least telling.
  const QStringList brandKeys = {QStringLiteral("model name"), QStringLiteral("Hardware"),
                                 QStringLiteral("cpu model"), QStringLiteral("Processor"),
                                 QStringLiteral("cpu")};
  // Starts one past the last index, so any listed key can supply the first brand.
  int brandRank = brandKeys.size();
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
      continue;
    const QString key = line.left(colon).trimmed();
    const QString value = line.mid(colon + 1).trimmed();
    // Case matters here: lowercase "processor" counts a logical processor, while "Processor" is a
    // brand key.
    if (key == QLatin1String("processor")) {
      ++logical;
      continue;
    }
    if (key == QLatin1String("physical id"))
      physicalId = value;
    else if (key == QLatin1String("core id"))
      physicalCores.insert(physicalId + QLatin1Char('/') + value);
    else if ((key == QLatin1String("Features") || key == QLatin1String("flags")) && features.isEmpty())
      features = value;
    const int rank = brandKeys.indexOf(key);
    // The strict comparison keeps the first value of a key and lets only a more telling key
    // replace it: "cpu" (4) yields to "model name" (0), never the reverse.
    if (rank >= 0 && rank < brandRank && !value.isEmpty()) {
      brand = value;
      brandRank = rank;
    }
  }
  cores = physicalCores.isEmpty() ? logical : physicalCores.size();
  for (const QString& name : features.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    instructions += name + QLatin1Char(' ');
}

QString cpuBrand() {
  QString brand, instructions;
  int cores = 0, logical = 0;
  getCpuInfo(brand, cores, logical, instructions);
  return brand.trimmed();
}
