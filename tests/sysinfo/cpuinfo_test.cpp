// CPU identification from fixed CPUID answers and from kernel descriptions.
#include "sysinfo/cpuinfo.h"

#include <QMap>
#include <QtTest>

#include <cstring>

namespace {

using Leaves = QMap<uint32_t, CpuidRegisters>;

// Leaf 0 with the highest basic leaf and the vendor's 12 characters.
CpuidRegisters vendorLeaf(uint32_t highestBasic, const char* vendor) {
  // Leaf 0 returns the vendor text in the register order EBX, EDX, ECX, so "GenuineIntel" is
  // stored as "Genu", "ineI" and "ntel". `vendor` must point to at least 12 readable bytes.
  CpuidRegisters r;
  r.eax = highestBasic;
  std::memcpy(&r.ebx, vendor, 4);
  std::memcpy(&r.edx, vendor + 4, 4);
  std::memcpy(&r.ecx, vendor + 8, 4);
  return r;
}

// Leaves 80000002h.. with `brand`, padded with NULs to 48 bytes.
void addBrand(Leaves& leaves, const QByteArray& brand) {
  // Each of the three leaves holds 16 characters, in the order EAX, EBX, ECX, EDX. "Test CPU @
  // 3.00GHz" has 18, so the first leaf gets "Test CPU @ 3.00G", the second "Hz" and NULs, and the
  // third only NULs. A brand longer than 48 bytes is cut, and a shorter one filled up, so the
  // copies below stay inside the buffer.
  QByteArray padded = brand.leftJustified(48, '\0', true);
  for (uint32_t i = 0; i < 3; ++i) {
    CpuidRegisters r;
    std::memcpy(&r.eax, padded.constData() + 16 * i, 4);
    std::memcpy(&r.ebx, padded.constData() + 16 * i + 4, 4);
    std::memcpy(&r.ecx, padded.constData() + 16 * i + 8, 4);
    std::memcpy(&r.edx, padded.constData() + 16 * i + 12, 4);
    leaves[0x80000002u + i] = r;
  }
}

CpuidRegisters regs(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx) {
  CpuidRegisters r;
  r.eax = eax;
  r.ebx = ebx;
  r.ecx = ecx;
  r.edx = edx;
  return r;
}

// Receives what decodeCpuid() writes through its reference parameters. The counts start at -1, so
// a count that is never written can't pass for a real one, not even for 0.
struct Decoded {
  QString brand, instructions;
  int cores = -1, logical = -1;
};

Decoded decode(const Leaves& leaves) {
  // Leaf 7 answers differently per sub-leaf: only sub-leaf 0 is in the table.
  const CpuidReader reader = [&](uint32_t leaf, uint32_t subleaf) {
    // A leaf that is not in the table reads as default-constructed registers, because
    // QMap::value() neither fails nor inserts. Leaf 4 gives the same answer for each sub-leaf.
    return leaf == 7 && subleaf != 0 ? CpuidRegisters() : leaves.value(leaf);
  };
  Decoded d;
  decodeCpuid(reader, d.brand, d.cores, d.logical, d.instructions);
  return d;
}

// Pins the output format as well as the names: they come in this order, and each is followed by a
// space, the last one included.
const char allNames[] =
    "MMX x64 ABM RDRAND BMI1 BMI2 ADX PREFETCHWT1 SSE SSE2 SSE3 SSSE3 SSE41 SSE42 SSE4a AES SHA AVX XOP FMA3 "
    "FMA4 AVX2 AVX512F AVX512CD AVX512PF AVX512ER AVX512VL AVX512BW AVX512DQ AVX512IFMA AVX512VBMI ";

// Every register of leaves 1, 7 and 80000001h with every bit set.
Leaves everything(const char* vendor, uint32_t highestBasic, uint32_t highestExtended) {
  // The leaves are stored whatever the two limits say. With a highest basic leaf of 6, leaf 7 is
  // still there with its bits set, so a name that comes from it shows that the limit was ignored.
  Leaves leaves;
  leaves[0] = vendorLeaf(highestBasic, vendor);
  leaves[1] = regs(0, 0xffffffffu, 0xffffffffu, 0xffffffffu);
  leaves[7] = regs(0, 0xffffffffu, 0xffffffffu, 0xffffffffu);
  leaves[0x80000000u] = regs(highestExtended, 0, 0, 0);
  leaves[0x80000001u] = regs(0, 0xffffffffu, 0xffffffffu, 0xffffffffu);
  addBrand(leaves, "Test CPU @ 3.00GHz");
  return leaves;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills a
// table, and the slot it is named after then runs once per row. QTEST compares a value with the
// current row's column of the given name.
class CpuInfoTest : public QObject {
  Q_OBJECT

private slots:
  void coreCounting_data();
  void coreCounting();
  void leafLimits_data();
  void leafLimits();
  void baseSetOnly();
  void brandIsNotTrimmed();
  void brandParts_data();
  void brandParts();
  void kernelDescription_data();
  void kernelDescription();
  void thisProcessor();
};

void CpuInfoTest::coreCounting_data() {
  QTest::addColumn<QByteArray>("vendor");
  QTest::addColumn<int>("cores");
  QTest::addColumn<int>("logical");
  QTest::newRow("Intel: leaf 4") << QByteArray("GenuineIntel") << 8 << 16;
  QTest::newRow("AMD: leaf 80000008h") << QByteArray("AuthenticAMD") << 12 << 16;
  QTest::newRow("other vendor: logical") << QByteArray("CentaurHauls") << 16 << 16;
  // Differs from "GenuineIntel" in the last letter only, so it must fall back to the logical count
  // like an unknown vendor.
  QTest::newRow("vendor compared exactly") << QByteArray("GenuineIntex") << 16 << 16;
}

void CpuInfoTest::coreCounting() {
  QFETCH(QByteArray, vendor);
  Leaves leaves = everything(vendor.constData(), 0x16, 0x80000008u);
  leaves[1].ebx = 0xff10ffffu; // bits 23-16: 16 logical processors
  // Bits 31-26 hold the number of cores less one: 7 + 1 = 8 in the Intel row. The 26 bits below
  // are all set, so reading any of them into the count would spoil it.
  leaves[4] = regs(7u << 26 | 0x3ffffffu, 0, 0, 0);
  // The low byte of ECX holds the number of cores less one: 0x0b is 11, and 11 + 1 = 12 in the AMD
  // row. This leaf and leaf 4 are filled for each vendor, so only the vendor text decides which
  // count is used.
  leaves[0x80000008u] = regs(0, 0, 0xffffff0bu, 0);
  const Decoded d = decode(leaves);
  QTEST(d.cores, "cores");
  QTEST(d.logical, "logical");
}

void CpuInfoTest::leafLimits_data() {
  QTest::addColumn<uint32_t>("highestBasic");
  QTest::addColumn<uint32_t>("highestExtended");
  QTest::addColumn<QString>("instructions");
  QTest::addColumn<QString>("brand");
  QTest::newRow("every leaf: table order") << 7u << 0x80000004u << allNames << "Test CPU @ 3.00GHz";
  QTest::newRow("basic below 7")
      << 6u << 0x80000004u
      << "MMX x64 ABM RDRAND SSE SSE2 SSE3 SSSE3 SSE41 SSE42 SSE4a AES AVX XOP FMA3 FMA4 "
      << "Test CPU @ 3.00GHz";
  // Without leaf 80000001h the names x64, ABM, SSE4a, XOP and FMA4 drop out. The brand goes too,
  // as its leaves start at 80000002h.
  QTest::newRow("extended below 80000001h")
      << 7u << 0x80000000u
      << "MMX RDRAND BMI1 BMI2 ADX PREFETCHWT1 SSE SSE2 SSE3 SSSE3 SSE41 SSE42 AES SHA AVX FMA3 AVX2 AVX512F "
         "AVX512CD AVX512PF AVX512ER AVX512VL AVX512BW AVX512DQ AVX512IFMA AVX512VBMI "
      << "";
  QTest::newRow("basic below 1") << 0u << 0u << ""
                                 << "";
  // A highest basic leaf is taken as signed: a huge value is negative.
  QTest::newRow("basic read as signed") << 0x80000000u << 0x80000001u << "x64 ABM SSE4a XOP FMA4 "
                                        << "";
}

void CpuInfoTest::leafLimits() {
  QFETCH(uint32_t, highestBasic);
  QFETCH(uint32_t, highestExtended);
  const Decoded d = decode(everything("GenuineIntel", highestBasic, highestExtended));
  QTEST(d.instructions, "instructions");
  QTEST(d.brand, "brand");
  const QString names = d.instructions;
  // The space in "SSE " keeps it from matching "SSE2 ". Rows without both names are skipped, since
  // indexOf() returns -1 for a missing one.
  if (names.contains("RDRAND ") && names.contains("SSE "))
    QVERIFY(names.indexOf("RDRAND ") < names.indexOf("SSE "));
}

void CpuInfoTest::baseSetOnly() {
  Leaves leaves;
  leaves[0] = vendorLeaf(1, "GenuineIntel");
  // EDX bits 23, 25 and 26 announce MMX, SSE and SSE2. Bit 29 of EDX in leaf 80000001h, set below,
  // announces x64, which still has to appear between MMX and SSE.
  leaves[1] = regs(0, 4u << 16, 0, 1u << 23 | 1u << 25 | 1u << 26);
  leaves[0x80000000u] = regs(0x80000001u, 0, 0, 0);
  leaves[0x80000001u] = regs(0, 0, 0, 1u << 29);
  QCOMPARE(decode(leaves).instructions, QString("MMX x64 SSE SSE2 "));
}

void CpuInfoTest::brandIsNotTrimmed() {
  Leaves leaves = everything("GenuineIntel", 7, 0x80000004u);
  // Replaces the three brand leaves that everything() filled.
  addBrand(leaves, "       Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz");
  QCOMPARE(decode(leaves).brand, QString("       Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz"));
}

void CpuInfoTest::brandParts_data() {
  QTest::addColumn<uint32_t>("highestExtended");
  QTest::addColumn<QString>("brand");
  // The 36 characters break after "f" and after "V", so the three leaves contribute 16, 16 and 4
  // of them and a lost or swapped leaf is visible.
  QTest::newRow("80000004h: all three") << 0x80000004u << "0123456789abcdefGHIJKLMNOPQRSTUVwxyz";
  QTest::newRow("80000003h: two") << 0x80000003u << "0123456789abcdefGHIJKLMNOPQRSTUV";
  QTest::newRow("80000002h: one") << 0x80000002u << "0123456789abcdef";
  QTest::newRow("80000001h: none") << 0x80000001u << "";
  QTest::newRow("beyond: all three") << 0x80000008u << "0123456789abcdefGHIJKLMNOPQRSTUVwxyz";
}

void CpuInfoTest::brandParts() {
  QFETCH(uint32_t, highestExtended);
  Leaves leaves = everything("AuthenticAMD", 7, highestExtended);
  addBrand(leaves, "0123456789abcdefGHIJKLMNOPQRSTUVwxyz");
  QTEST(decode(leaves).brand, "brand");
}

void CpuInfoTest::kernelDescription_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("brand");
  QTest::addColumn<int>("cores");
  QTest::addColumn<int>("logical");
  QTest::addColumn<QString>("instructions");
  // There is no "model name" line, so the brand comes from "Hardware". Without core ids, each of
  // the two processors counts as a core. The features are repeated per processor but listed once.
  QTest::newRow("aarch64") << "processor\t: 0\nBogoMIPS\t: 108.00\nFeatures\t: fp asimd evtstrm crc32\n"
                              "CPU implementer\t: 0x41\n\nprocessor\t: 1\nBogoMIPS\t: 108.00\n"
                              "Features\t: fp asimd evtstrm crc32\n\nHardware\t: BCM2835\n"
                           << "BCM2835" << 2 << 2 << "fp asimd evtstrm crc32 ";
  // The pairs of physical id and core id are (0,0), (0,0) and (0,1): two different pairs make 2
  // cores for 3 logical processors.
  QTest::newRow("model name and cores")
      << "processor\t: 0\nmodel name\t: Some CPU\nphysical id\t: 0\ncore id\t: 0\nflags\t: a b\n\n"
         "processor\t: 1\nmodel name\t: Some CPU\nphysical id\t: 0\ncore id\t: 0\nflags\t: a b\n\n"
         "processor\t: 2\nmodel name\t: Some CPU\nphysical id\t: 0\ncore id\t: 1\nflags\t: a b\n"
      << "Some CPU" << 2 << 3 << "a b ";
  // The counts must be set to 0 here, not left at the -1 that kernelDescription() passes in.
  QTest::newRow("empty") << ""
                         << "" << 0 << 0 << "";
}

void CpuInfoTest::kernelDescription() {
  QFETCH(QString, text);
  QString brand, instructions;
  int cores = -1, logical = -1;
  parseKernelCpuInfo(text, brand, cores, logical, instructions);
  QTEST(brand, "brand");
  QTEST(cores, "cores");
  QTEST(logical, "logical");
  QTEST(instructions, "instructions");
}

void CpuInfoTest::thisProcessor() {
  // Invariants only: the values are this machine's.
  QString brand, instructions;
  int cores = 0, logical = 0;
  getCpuInfo(brand, cores, logical, instructions);
  QVERIFY(instructions.isEmpty() || instructions.endsWith(' '));
#ifdef Q_PROCESSOR_X86_64
  // Every 64-bit x86 processor has these: the instruction itself was read.
  QVERIFY2(instructions.contains("x64 ") && instructions.contains("SSE2 "), qPrintable(instructions));
  QVERIFY(!brand.isEmpty());
#endif
}

QTEST_GUILESS_MAIN(CpuInfoTest)
#include "cpuinfo_test.moc"
