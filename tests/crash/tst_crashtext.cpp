/*
 * Checks by fixed examples the functions that turn times and numbers into report text and that
 * take apart lines of a process's memory map. The formatters write into a buffer supplied by the
 * caller. Times and map lines come from tables, while the number formats are compared directly.
 */
#include "crash/crashtext.h"

#include <QtTest>

class TestCrashText : public QObject {
  Q_OBJECT
private slots:
  void utcTime_data();
  void utcTime();
  void mapsLine_data();
  void mapsLine();
  void numbers();
};

void TestCrashText::utcTime_data() {
  QTest::addColumn<qlonglong>("seconds");
  QTest::addColumn<QString>("text");
  QTest::newRow("epoch") << 0LL << "1970-01-01 00:00:00 UTC";
  // The first number is midnight of that day, and 86399 moves on to its last second.
  QTest::newRow("leap day") << 1709164800LL + 86399 << "2024-02-29 23:59:59 UTC";
  // 2100 divides by 100 but not by 400, so it has no 29 February; 2000 in the next row does.
  QTest::newRow("end of a century year") << 4107542399LL << "2100-02-28 23:59:59 UTC";
  QTest::newRow("2000 is a leap year") << 951782400LL << "2000-02-29 00:00:00 UTC";
  // Plain division would round -1 / 86400 to day 0; the right answer is day -1, second 86399.
  QTest::newRow("before the epoch") << -1LL << "1969-12-31 23:59:59 UTC";
}

void TestCrashText::utcTime() {
  QFETCH(qlonglong, seconds);
  QFETCH(QString, text);
  // The text takes 23 characters, which leaves one for the terminator that fromLatin1 looks for.
  char out[24];
  formatUtc(seconds, out);
  QCOMPARE(QString::fromLatin1(out), text);
}

void TestCrashText::mapsLine_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<quint64>("start");
  QTest::addColumn<quint64>("end");
  QTest::addColumn<quint64>("offset");
  QTest::addColumn<bool>("executable");
  QTest::addColumn<QByteArray>("path");

  QTest::newRow("library code")
      << QByteArray("7f6606028000-7f660617d000 r-xp 00028000 fe:00 332377                     "
                    "/usr/lib/x86_64-linux-gnu/libc.so.6")
      << true << 0x7f6606028000ULL << 0x7f660617d000ULL << 0x28000ULL << true
      << QByteArray("/usr/lib/x86_64-linux-gnu/libc.so.6");
  // The path runs to the end of the line, spaces included.
  QTest::newRow("path with spaces") << QByteArray("1000-2000 r--p 00000000 fe:00 12 /tmp/a b/lib x.so")
                                    << true << 0x1000ULL << 0x2000ULL << 0ULL << false
                                    << QByteArray("/tmp/a b/lib x.so");
  QTest::newRow("anonymous") << QByteArray("1000-3000 rw-p 00000000 00:00 0 ") << true << 0x1000ULL
                             << 0x3000ULL << 0ULL << false << QByteArray();
  QTest::newRow("vdso") << QByteArray("7ffd1000-7ffd3000 r-xp 00000000 00:00 0                  [vdso]")
                        << true << 0x7ffd1000ULL << 0x7ffd3000ULL << 0ULL << true << QByteArray("[vdso]");
  QTest::newRow("cut short") << QByteArray("7f6606028000-7f66") << false << 0ULL << 0ULL << 0ULL << false
                             << QByteArray();
  QTest::newRow("not a range") << QByteArray("garbage") << false << 0ULL << 0ULL << 0ULL << false
                               << QByteArray();
}

void TestCrashText::mapsLine() {
  QFETCH(QByteArray, line);
  QFETCH(bool, valid);
  MapsEntry entry;
  // The length is passed along, and the path is likewise compared by pathLength instead of a
  // terminator.
  QCOMPARE(parseMapsLine(line.constData(), static_cast<size_t>(line.size()), &entry), valid);
  if (!valid)
    return;
  QFETCH(quint64, start);
  QFETCH(quint64, end);
  QFETCH(quint64, offset);
  QFETCH(bool, executable);
  QFETCH(QByteArray, path);
  QCOMPARE(quint64(entry.start), start);
  QCOMPARE(quint64(entry.end), end);
  QCOMPARE(quint64(entry.offset), offset);
  QCOMPARE(entry.executable, executable);
  QCOMPARE(QByteArray(entry.path, int(entry.pathLength)), path);
}

void TestCrashText::numbers() {
  char out[24];
  // The second argument is a minimum width: 0x18 is padded to 16 digits, while a width of 1 below
  // doesn't shorten a longer number.
  QCOMPARE(QByteArray(out, int(formatHex(0x18, 16, out))), QByteArray("0000000000000018"));
  QCOMPARE(QByteArray(out, int(formatHex(0xffffffffffffffffULL, 1, out))), QByteArray("ffffffffffffffff"));
  QCOMPARE(QByteArray(out, int(formatDecimal(0, out))), QByteArray("0"));
  // The smallest 64-bit value has no positive counterpart, so a formatter can't simply negate it.
  // It is written as a subtraction because its digits alone don't fit a signed literal.
  QCOMPARE(QByteArray(out, int(formatDecimal(-9223372036854775807LL - 1, out))),
           QByteArray("-9223372036854775808"));
}

QTEST_GUILESS_MAIN(TestCrashText)
#include "tst_crashtext.moc"
