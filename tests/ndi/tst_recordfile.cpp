// The CSV record: its place, name, header, rows and text encoding.
#include "recordfile.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

class TestRecordFile : public QObject {
  Q_OBJECT

private slots:
  void init();
  void header();
  void row_data();
  void row();
  void fileName();
  void createsFolderAndWritesUtf8();
  void neverReplacesAnEarlierRecord();
  void unwritableFolder();

private:
  QString documents() const { return home->path() + "/Documents"; }

  std::unique_ptr<QTemporaryDir> home;
};

void TestRecordFile::init() {
  // The documents folder follows HOME when no user-dirs file says otherwise.
  home = std::make_unique<QTemporaryDir>();
  QVERIFY(home->isValid());
  qputenv("HOME", home->path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home->path() + "/.config").toUtf8());
  recordFilePath.clear();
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

void TestRecordFile::createsFolderAndWritesUtf8() {
  // A locale codec that cannot hold the name must not matter.
  QTextCodec* const before = QTextCodec::codecForLocale();
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));

  QVERIFY(!QDir(documents() + "/Korvane").exists());
  QVERIFY(createRecordFile());
  QCOMPARE(QFileInfo(recordFilePath).absolutePath(), documents() + "/Korvane/Tavo");
  QVERIFY(QRegularExpression("^tavo_\\d{4}_\\d\\d_\\d\\d_\\d{6}\\.csv$")
              .match(QFileInfo(recordFilePath).fileName())
              .hasMatch());
  QCOMPARE(QFileInfo(recordFilePath).size(), 0);

  const QString row = recordRow("日本 Süd", 1280, 720, 25, 40, 0, 25, 40);
  QVERIFY(appendRecordLine(recordHeader()));
  QVERIFY(appendRecordLine(QStringList{row, row}.join('\n')));
  QTextCodec::setCodecForLocale(before);

  QFile file(recordFilePath);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), (recordHeader() + "\n" + row + "\n" + row + "\n").toUtf8());
}

void TestRecordFile::neverReplacesAnEarlierRecord() {
  // Take the names of the next seconds, so the new record's second is taken
  // whenever it is created.
  const QString folder = documents() + "/Korvane/Tavo";
  QVERIFY(QDir().mkpath(folder));
  const QDateTime now = QDateTime::currentDateTime();
  for (int s = 0; s < 60; ++s) {
    QFile earlier(folder + "/" + recordFileName(now.addSecs(s)));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\n");
  }
  QVERIFY(createRecordFile());
  QVERIFY2(recordFilePath.endsWith("_2.csv"), qPrintable(recordFilePath));
  QVERIFY(createRecordFile());
  QVERIFY2(recordFilePath.endsWith("_3.csv") || recordFilePath.endsWith("_2.csv"),
           qPrintable(recordFilePath));
  QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 62);
  for (const QFileInfo& info : QDir(folder).entryInfoList({"tavo_*"}, QDir::Files))
    if (!info.fileName().contains(QRegularExpression("_\\d\\.csv$")))
      QCOMPARE(info.size(), 8);
}

void TestRecordFile::unwritableFolder() {
  // A file where the documents folder should be: no folder can be made.
  QFile blocker(documents());
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  recordFilePath = "/left/over.csv";
  QVERIFY(!createRecordFile());
  QVERIFY(recordFilePath.isEmpty());
  QVERIFY(!appendRecordLine(recordHeader()));
}

QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
