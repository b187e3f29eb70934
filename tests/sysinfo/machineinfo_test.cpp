// Memory, display mode, uptime and build texts.
#include "sysinfo/machineinfo.h"

#include <QRegularExpression>
#include <QtTest>

// Checks the formatting functions with fixed numbers and exact texts, and the functions that query
// the system only by rules that hold on any machine. The fixed cases pin rounding, cut-off
// fractions and the order of the parts. The last test compares the display modes with the
// application's screens, so the program has to run with a GUI application object.
class MachineInfoTest : public QObject {
  Q_OBJECT

private slots:
  void memory_data();
  void memory();
  void uptime_data();
  void uptime();
  void displayMode();
  void adapterDuplicatesGoModesStay();
  void thisMachine();
};

void MachineInfoTest::memory_data() {
  QTest::addColumn<double>("gibibytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("15.86 GiB") << 15.86 << "15.9G";
  QTest::newRow("32 GiB") << 32.0 << "32G";
  // Rounding to one decimal gives 16.0, and a zero decimal is dropped, so the text is "16G" and
  // not "16.0G".
  QTest::newRow("15.96 GiB rounds up to 16") << 15.96 << "16G";
  QTest::newRow("7.74 GiB rounds down") << 7.74 << "7.7G";
  QTest::newRow("0.05 GiB rounds half up") << 0.05 << "0.1G";
  QTest::newRow("1 TiB") << 1024.0 << "1024G";
}

void MachineInfoTest::memory() {
  QFETCH(double, gibibytes);
  const auto bytes = static_cast<uint64_t>(gibibytes * 1024 * 1024 * 1024);
  QTEST(memoryText(memoryGB(bytes)), "text");
}

void MachineInfoTest::uptime_data() {
  QTest::addColumn<qint64>("milliseconds");
  QTest::addColumn<QString>("text");
  // 90059999 ms are 90059 whole seconds; the 999 ms are dropped, not rounded up. Less one day,
  // 3659 s remain: 1 h, 0 min, 59 s.
  QTest::newRow("25 h 0 min 59 s") << qint64((25 * 3600 + 59) * 1000LL + 999) << "1 : 1 : 0 : 59";
  QTest::newRow("3 d 4 h 5 min 6 s") << qint64(((3 * 24 + 4) * 3600 + 5 * 60 + 6) * 1000LL)
                                     << "3 : 4 : 5 : 6";
  QTest::newRow("zero") << qint64(0) << "0 : 0 : 0 : 0";
  // 34560000000 ms do not fit in 32 bits, so this row fails if the value is narrowed on the way.
  // Days are not carried into a larger unit.
  QTest::newRow("400 days") << qint64(400LL * 24 * 3600 * 1000) << "400 : 0 : 0 : 0";
}

void MachineInfoTest::uptime() {
  QFETCH(qint64, milliseconds);
  QTEST(uptimeText(milliseconds), "text");
}

void MachineInfoTest::displayMode() {
  QCOMPARE(displayModeText(1920, 1080, 32, 60), QString("1920x1080 (32bit) 60 Hz"));
  QCOMPARE(displayModeText(3840, 2160, 30, 144), QString("3840x2160 (30bit) 144 Hz"));
}

void MachineInfoTest::adapterDuplicatesGoModesStay() {
  // What the window does with getDisplayInfo's lists: two identical
  // monitors on one card.
  QStringList adapters = {"Card A", "Card A", "Card B"};
  const QStringList modes = {displayModeText(1920, 1080, 24, 60), displayModeText(1920, 1080, 24, 60)};
  // Keeps the first of equal entries and the order of the rest.
  adapters.removeDuplicates();
  QCOMPARE(adapters.join('\n'), QString("Card A\nCard B"));
  QCOMPARE(modes.join('\n'), QString("1920x1080 (24bit) 60 Hz\n1920x1080 (24bit) 60 Hz"));
}

void MachineInfoTest::thisMachine() {
  // Invariants: this machine's own values.
  QVERIFY(getTotalMemoryGB() > 0.0f);
  const int64_t first = millisecondsSinceBoot();
  QVERIFY(first > 0);
  QVERIFY(millisecondsSinceBoot() >= first);
  QVERIFY(!systemBuildNumber().isEmpty());
  QStringList adapters, modes;
  getDisplayInfo(adapters, modes);
  // One entry per screen, so equal modes must not be merged by getDisplayInfo() itself.
  QCOMPARE(modes.size(), QGuiApplication::screens().size());
  for (const QString& mode : modes)
    QVERIFY2(QRegularExpression("^\\d+x\\d+ \\(\\d+bit\\) \\d+ Hz$").match(mode).hasMatch(),
             qPrintable(mode));
}

// QTEST_GUILESS_MAIN would create only a QCoreApplication, which has no screens.
QTEST_MAIN(MachineInfoTest)
#include "machineinfo_test.moc"
