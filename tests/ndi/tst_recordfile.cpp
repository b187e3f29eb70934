// The CSV record: its place, name, header, rows, text encoding, and how it is
// written (never shared, never replaced, never left cut short, its rows on
// disk while the test runs).
#include "ndi/recordfile.h"
#include "ndi/recordreader.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <thread>

class TestRecordFile : public QObject {
  Q_OBJECT

private slots:
  void init();
  void header();
  void row_data();
  void row();
  void fileName();
  void writesUtf8IntoNewFolder();
  void headerOnlyWithoutRows();
  void neverReplacesAnEarlierRecord();
  void simultaneousWritersGetFilesOfTheirOwn();
  void rowsSoFarAreARecord();
  void fullDiskLeavesNoRecord();
  void unwritableFolder();
  void noHomeFolder();

private:
  struct Written {
    QString path;
    QString error;
    bool failed() const { return !error.isEmpty(); }
  };
  // A record of these rows written as a test writes it: header, the rows as
  // they come, completed at the end.
  static Written write(const QStringList& rows);
  QString documents() const { return home->path() + "/Documents"; }
  QString folder() const { return documents() + "/Korvane/Tavo"; }
  QByteArray contents(const QString& path) const;

  std::unique_ptr<QTemporaryDir> home;
};

void TestRecordFile::init() {
  // The documents folder follows HOME when no user-dirs file says otherwise.
  home = std::make_unique<QTemporaryDir>();
  QVERIFY(home->isValid());
  qputenv("HOME", home->path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home->path() + "/.config").toUtf8());
}

TestRecordFile::Written TestRecordFile::write(const QStringList& rows) {
  RecordingFile file;
  if (file.open(QDateTime::currentDateTime())) {
    for (const QString& row : rows)
      file.append(row.toUtf8() + '\n');
    file.complete();
  }
  return {file.path(), file.error()};
}

QByteArray TestRecordFile::contents(const QString& path) const {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void TestRecordFile::header() {
  QCOMPARE(recordHeader(),
           QString("NDI Source Name, Frame Width, Frame Height, Default FPS, Time(ms), Receiver "
                   "Index, Received FPS, Received Frame Length"));
}

void TestRecordFile::row_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<double>("defaultFPS");
  QTest::addColumn<double>("fps");
  QTest::addColumn<QString>("expected");
  QTest::newRow("plain name, 29.97 rounded")
      << "Studio (Cam 1)" << 29.0 << 29.97002997 << "Studio (Cam 1),1920,1080,29,12345,3,29.97,33";
  QTest::newRow("six significant digits")
      << "Studio (Cam 1)" << 59.0 << 29.970123 << "Studio (Cam 1),1920,1080,59,12345,3,29.9701,33";
  QTest::newRow("whole fps without decimals") << "A" << 25.0 << 2.0 << "A,1920,1080,25,12345,3,2,33";
  QTest::newRow("comma quoted") << "Studio, Cam 1" << 29.0 << 2.0
                                << "\"Studio, Cam 1\",1920,1080,29,12345,3,2,33";
  QTest::newRow("quote doubled") << "Say \"hi\"" << 29.0 << 2.0
                                 << "\"Say \"\"hi\"\"\",1920,1080,29,12345,3,2,33";
  QTest::newRow("line break quoted") << "two\nlines" << 29.0 << 2.0
                                     << "\"two\nlines\",1920,1080,29,12345,3,2,33";
  QTest::newRow("non-ASCII as is") << "Kamera Süd (日本)" << 29.0 << 2.0
                                   << "Kamera Süd (日本),1920,1080,29,12345,3,2,33";
  // A spreadsheet would run these as formulas.
  QTest::newRow("= neutralised") << "=HYPERLINK(\"http://x\")" << 29.0 << 2.0
                                 << "\"'=HYPERLINK(\"\"http://x\"\")\",1920,1080,29,12345,3,2,33";
  QTest::newRow("+ neutralised") << "+1+1" << 29.0 << 2.0 << "\"'+1+1\",1920,1080,29,12345,3,2,33";
  QTest::newRow("- neutralised") << "-2+3" << 29.0 << 2.0 << "\"'-2+3\",1920,1080,29,12345,3,2,33";
  QTest::newRow("@ neutralised") << "@SUM(A1)" << 29.0 << 2.0 << "\"'@SUM(A1)\",1920,1080,29,12345,3,2,33";
  QTest::newRow("tab neutralised") << "\t=1" << 29.0 << 2.0 << "\"'\t=1\",1920,1080,29,12345,3,2,33";
  QTest::newRow("formula sign inside kept")
      << "HOST (a=b)" << 29.0 << 2.0 << "HOST (a=b),1920,1080,29,12345,3,2,33";
}

void TestRecordFile::row() {
  QFETCH(QString, name);
  QFETCH(double, defaultFPS);
  QFETCH(double, fps);
  QFETCH(QString, expected);
  QCOMPARE(recordRow(name, 1920, 1080, defaultFPS, 12345, 2, fps, 33), expected);
}

void TestRecordFile::fileName() {
  const QDateTime time(QDate(2024, 3, 5), QTime(14, 7, 9));
  QCOMPARE(recordFileName(time), QString("tavo_2024_03_05_140709.csv"));
  QCOMPARE(recordFileName(time, 2), QString("tavo_2024_03_05_140709_2.csv"));
  QCOMPARE(recordFileName(time, 11), QString("tavo_2024_03_05_140709_11.csv"));
}

void TestRecordFile::writesUtf8IntoNewFolder() {
  // A locale codec that cannot hold the name must not matter.
  QTextCodec* const before = QTextCodec::codecForLocale();
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
  QVERIFY(!QDir(documents() + "/Korvane").exists());
  const QString row = recordRow("日本 Süd", 1280, 720, 25, 40, 0, 25, 40);
  const Written result = write({row, row});
  QTextCodec::setCodecForLocale(before);

  QVERIFY2(!result.failed(), qPrintable(result.error));
  QCOMPARE(QFileInfo(result.path).absolutePath(), folder());
  QVERIFY(QRegularExpression("^tavo_\\d{4}_\\d\\d_\\d\\d_\\d{6}\\.csv$")
              .match(QFileInfo(result.path).fileName())
              .hasMatch());
  QCOMPARE(contents(result.path), (recordHeader() + "\n" + row + "\n" + row + "\n").toUtf8());
  // The recording became the record: nothing else is left.
  QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
           QStringList{QFileInfo(result.path).fileName()});
}

void TestRecordFile::headerOnlyWithoutRows() {
  const Written result = write({});
  QVERIFY2(!result.failed(), qPrintable(result.error));
  QCOMPARE(contents(result.path), (recordHeader() + "\n").toUtf8());
}

void TestRecordFile::neverReplacesAnEarlierRecord() {
  // Take the names of the next seconds, so the new record's second is taken
  // whenever it is written.
  QVERIFY(QDir().mkpath(folder()));
  const QDateTime now = QDateTime::currentDateTime();
  for (int s = 0; s < 60; ++s) {
    QFile earlier(folder() + "/" + recordFileName(now.addSecs(s)));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\n");
  }
  const Written first = write({"first"});
  QVERIFY2(first.path.endsWith("_2.csv"), qPrintable(first.path));
  const Written second = write({"second"});
  QVERIFY2(second.path.endsWith("_3.csv") || second.path.endsWith("_2.csv"), qPrintable(second.path));
  QVERIFY(first.path != second.path);
  QCOMPARE(contents(first.path), (recordHeader() + "\nfirst\n").toUtf8());
  QCOMPARE(contents(second.path), (recordHeader() + "\nsecond\n").toUtf8());
  QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 62);
  for (int s = 0; s < 60; ++s)
    QCOMPARE(contents(folder() + "/" + recordFileName(now.addSecs(s))), QByteArray("earlier\n"));
}

void TestRecordFile::simultaneousWritersGetFilesOfTheirOwn() {
  // Six tests running and ending at the same moment: six complete records.
  constexpr int Writers = 6;
  QStringList rows;
  for (int i = 0; i < 2000; ++i)
    rows.append(recordRow("Cam", 1920, 1080, 25, i * 40, 0, 25, 40));
  QString paths[Writers], errors[Writers];
  std::vector<std::thread> threads;
  for (int w = 0; w < Writers; ++w)
    threads.emplace_back([&, w] {
      const Written file = write(QStringList{"writer " + QString::number(w)} + rows);
      paths[w] = file.path;
      errors[w] = file.error;
    });
  for (std::thread& thread : threads)
    thread.join();

  QSet<QString> distinct;
  for (int w = 0; w < Writers; ++w) {
    QVERIFY2(errors[w].isEmpty(), qPrintable(errors[w]));
    distinct.insert(paths[w]);
    QCOMPARE(contents(paths[w]),
             (QStringList{recordHeader(), "writer " + QString::number(w)} + rows).join('\n').toUtf8() + '\n');
  }
  QCOMPARE(distinct.size(), Writers);
  QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), Writers);
}

void TestRecordFile::rowsSoFarAreARecord() {
  // While a test runs its rows are on disk, as a record of the rows so far:
  // what a killed program leaves.
  const QDateTime start(QDate(2024, 3, 5), QTime(14, 7, 9));
  RecordingFile file;
  QVERIFY2(file.open(start), qPrintable(file.error()));
  QCOMPARE(file.path(), folder() + "/tavo_2024_03_05_140709.recording.csv");
  QVERIFY(file.append(recordRow("Cam", 320, 180, 25, 40, 0, 25, 40).toUtf8() + '\n'));
  QVERIFY(file.append(recordRow("Cam", 320, 180, 25, 80, 0, 25, 40).toUtf8() + '\n'));
  const RecordReadResult soFar = readRecordFile(file.path());
  QVERIFY2(soFar.ok(), qPrintable(soFar.error));
  QCOMPARE(soFar.samples.size(), 2);
  // A second test started in the same second records beside it.
  RecordingFile other;
  QVERIFY(other.open(start));
  QCOMPARE(other.path(), folder() + "/tavo_2024_03_05_140709_2.recording.csv");
}

void TestRecordFile::fullDiskLeavesNoRecord() {
  // A file-size limit fails a write part-way, as a full disk does.
  QStringList rows;
  for (int i = 0; i < 5000; ++i)
    rows.append(recordRow("Cam", 1920, 1080, 25, i * 40, 0, 25, 40));
  rlimit before{};
  QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 16 * 1024;
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
  RecordingFile file;
  QVERIFY(file.open(QDateTime::currentDateTime()));
  bool appended = true;
  for (int i = 0; i < rows.size(); i += 100)
    appended = file.append((rows.mid(i, 100).join('\n') + '\n').toUtf8()) && appended;
  const bool completed = file.complete();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previousHandler);

  QVERIFY(!appended);
  QVERIFY(!completed);
  QVERIFY2(file.error().contains(folder()) && file.error().contains("File too large"),
           qPrintable(file.error()));
  // No record; the rows that fitted stay in the recording file.
  QCOMPARE(QDir(folder()).entryList({"tavo_*.csv"}, QDir::Files),
           QStringList{QFileInfo(file.path()).fileName()});
  QVERIFY(file.path().endsWith(".recording.csv"));
}

void TestRecordFile::unwritableFolder() {
  // A file where the documents folder should be: no folder can be made.
  QFile blocker(documents());
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  RecordingFile file;
  QVERIFY(!file.open(QDateTime::currentDateTime()));
  QVERIFY(!file.append("a\n"));
  QVERIFY(!file.complete());
  QCOMPARE(file.error(), "The record folder " + folder() + " could not be created.");
}

void TestRecordFile::noHomeFolder() {
  // Not at the filesystem's root, where the toolkit would put it.
  qunsetenv("HOME");
  qunsetenv("XDG_CONFIG_HOME");
  QCOMPARE(recordFolder(), QString());
  RecordingFile file;
  QVERIFY(!file.open(QDateTime::currentDateTime()));
  QCOMPARE(file.error(),
           QString("No documents folder is known (no home folder is set), so the record was not written."));
}

QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
