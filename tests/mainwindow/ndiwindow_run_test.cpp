// Receive tests in the window against real tavo-source processes, driven as a
// person would (TEST, STOP, the check boxes, OPEN REPORT), read back from the
// record file, from the window's own chart signals and from what it shows. A
// test minute lasts TAVO_TEST_MINUTE_MS (set by CTest).
#include "mainwindow/ndiwindow.h"
#include "mainwindow/resultstrip.h"
#include "messageboxes.h"
#include "slottaker.h"
#include "smalldisk.h"
#include "sourceprocess.h"
#include "windowsources.h"

#include "charts/customplot.h"
#include "charts/customsourcebutton.h"
#include "ndi/receivercontroller.h"
#include "ndi/receivetest.h"
#include "widgets/qroundprogressbar.h"
#include "windowchildren.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <csignal>
#include <functional>

namespace {

struct Record {
  QString header;
  QStringList rows;
};

} // namespace

class NDIWindowRunTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void singleWithFourReceivers();
  void stopOnACleanSourceShowsPass();
  void multipleWithRowsTwoAndFive();
  void multipleRefusesMoreSourcesThanTheChartsShow();
  void timerEndsTheTestAndALaterStopWritesNothing();
  void testWithoutFramesWritesAHeaderOnlyRecord();
  void sourceThatGoesAwayEndsTheTestWithItsRecord();
  void refusedReceiverShowsWhy();
  void frozenSourceShowsWhileTheTestRuns();
  void sampleTexts();
  void dropsAreMarkedOnTheCharts();
  void deliveryDuringATestWaitsForItsEnd();
  void recordFolderThatCannotBeMadeKeepsTheTestFromStarting();
  void fullDiskShowsItsBox();
  void closingDuringATestWritesTheRecordFirst();

private:
  template <typename T = QWidget> T* w(const char* name) { return namedChild<T>(window, name); }
  QString cell(const char* table, int row, int column) {
    return cellText(w<QTableWidget>(table), row, column);
  }
  QCheckBox* box(int row) { return sourceCheckBox(window, row); }
  QString testButton() { return w<QToolButton>("btn_test")->text(); }
  void press() { w<QToolButton>("btn_test")->click(); }
  QStringList previewList() {
    QStringList items;
    auto* combo = w<QComboBox>("cmbPreviewSources");
    for (int i = 0; i < combo->count(); ++i)
      items << combo->itemText(i) + "=" + combo->itemData(i).toString();
    return items;
  }
  QList<ReceiverController*> controllers() { return window->findChildren<ReceiverController*>(); }
  bool idle() { return testButton() == "TEST" && !window->findChild<ReceiveTest*>(); }
  ResultStrip* strip() { return w<ResultStrip>("resultStrip"); }
  CustomSourceButton* legendButton(int series) {
    return w<CustomPlot>("fpsPlot")->sourceButtons.value(series);
  }

  QString recordFolder() const { return home.path() + "/Documents/Korvane/Tavo"; }
  QStringList recordFiles() const {
    return QDir(recordFolder()).entryList({"*.csv"}, QDir::Files, QDir::Name);
  }
  // The summary beside the record of that name.
  QJsonObject readSummary(const QString& recordName) const {
    QFile file(recordFolder() + "/" + QString(recordName).replace(".csv", ".json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
  }
  Record readRecord(const QString& name) const {
    QFile file(recordFolder() + "/" + name);
    Record record;
    if (!file.open(QIODevice::ReadOnly))
      return record;
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
      lines.removeLast();
    record.header = lines.value(0);
    record.rows = lines.mid(1);
    return record;
  }
  // Selects SINGLE (or MULTIPLE) and the given source, receiver count and
  // measurement minutes.
  void chooseSingle(int source, int receivers, int minutes = 5) {
    w<QRadioButton>("singleOption")->click();
    w<QComboBox>("sourceList")->setCurrentIndex(source);
    w<QComboBox>("threadCount")->setCurrentIndex(receivers - 1);
    w<QComboBox>("timeList")->setCurrentIndex(minutes - 1);
  }

  QTemporaryDir home;
  SourceProcess cams;
  SourceProcess silent;
  WindowSources list;
  NDIWindow* window = nullptr;
};

void NDIWindowRunTest::initTestCase() {
  QVERIFY(home.isValid());
  // The documents folder follows HOME when no user-dirs file says otherwise.
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  QVERIFY2(cams.start({"--name", "Run Cam", "--count", "5", "--size", "320x180", "--rate", "25"}, 5),
           qPrintable(cams.error()));
  QVERIFY2(silent.start({"--name", "Run Silent", "--size", "96x54", "--stall-at", "0:800000"}),
           qPrintable(silent.error()));
  QVERIFY(list.waitFor(cams.names() + silent.names()));
  window = new NDIWindow;
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QTRY_VERIFY_WITH_TIMEOUT(searchEnded(window), 60000);
}

void NDIWindowRunTest::cleanupTestCase() {
  delete window;
}

void NDIWindowRunTest::init() {
  // The window shows the five cameras in their order, probed (so that no
  // probe answer comes during the test).
  list.deliver(window, cams.names());
  for (int r = 0; r < 5; ++r)
    QTRY_COMPARE_WITH_TIMEOUT(cell("detailTable", r, 5), QStringLiteral("320"), 60000);
  QDir(recordFolder()).removeRecursively();
}

void NDIWindowRunTest::cleanup() {
  // Whatever a test left running ends before the next.
  if (!controllers().isEmpty() && testButton() == "STOP")
    press();
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
}

void NDIWindowRunTest::singleWithFourReceivers() {
  // MULTIPLE's table lists source 2, the one this SINGLE test runs on.
  w<QRadioButton>("multiOption")->click();
  box(1)->click();
  chooseSingle(1, 4, 3);
  QSignalSpy fpsMeta(window, &NDIWindow::fpsSetMetaInfo);
  QSignalSpy pingMeta(window, &NDIWindow::pingSetMetaInfo);
  QSignalSpy dataMeta(window, &NDIWindow::dataRateSetMetaInfo);
  QSignalSpy frames(window, &NDIWindow::frameRender);
  QSignalSpy pings(window, &NDIWindow::pingRender);
  press();

  QCOMPARE(testButton(), QStringLiteral("STOP"));
  QCOMPARE(fpsMeta.size(), 1);
  QCOMPARE(fpsMeta.at(0), QVariantList({180, 90, 4}));
  QCOMPARE(pingMeta.size(), 1);
  QCOMPARE(pingMeta.at(0), QVariantList({180, 10, 4}));
  QCOMPARE(dataMeta.size(), 0);
  QCOMPARE(previewList(), QStringList({"NONE=-1", "2=1"}));
  QCOMPARE(w<QComboBox>("cmbPreviewSources")->currentIndex(), 1);
  for (const char* locked : {"multiOption", "analysisOption", "benchmarkOption", "btn_refresh", "timeList"})
    QVERIFY2(!w(locked)->isEnabled(), locked);
  QCOMPARE(controllers().size(), 1);
  QCOMPARE(controllers().first()->getSourceIndex(), 1);
  // The window lets go of its controller later, not inside the controller's
  // own signal: connections after the window's still run.
  QPointer<ReceiverController> controller = controllers().first();
  bool aliveAfterTheWindow = false;
  QObject scope; // ends the connection with this test
  connect(controller, &ReceiverController::sourceReceiverFinished, &scope,
          [&] { aliveAfterTheWindow = !controller.isNull(); });

  // Every receiver reports, and each sample is a point on both charts.
  auto series = [&] {
    QSet<int> seen;
    for (const QList<QVariant>& sample : qAsConst(frames))
      seen.insert(sample.at(0).toInt());
    return seen;
  };
  QTRY_COMPARE_WITH_TIMEOUT(series(), QSet<int>({0, 1, 2, 3}), 60000);
  // SOURCE INFO is the source's probe, with the exact rate and the codec.
  QCOMPARE(w<QLabel>("label_videoWidth")->text(), QStringLiteral("320"));
  QCOMPARE(w<QLabel>("label_videoHeight")->text(), QStringLiteral("180"));
  QCOMPARE(w<QLabel>("label_videoFormat")->text(), QStringLiteral("UYVY \u00b7 SpeedHQ"));
  QCOMPARE(w<QLabel>("label_videoFPS")->text(), QStringLiteral("25fps"));
  // Over the charts: the lowest rate and the longest frame, each naming its receiver.
  const QRegularExpression lowest("^[0-9.]+fps \\(receiver [1-4]\\)$"),
      longest("^[0-9]+ ms \\(receiver [1-4]\\)$");
  QTRY_VERIFY_WITH_TIMEOUT(lowest.match(w<QLabel>("L4")->text()).hasMatch(), 60000);
  QTRY_VERIFY_WITH_TIMEOUT(longest.match(w<QLabel>("L8")->text()).hasMatch(), 60000);
  QCOMPARE(w<QLabel>("L2")->text(), cams.names()[1]);

  // STOP: TEST returns once every receiver ended, and the record is there.
  press();
  QCOMPARE(testButton(), QStringLiteral("STOP"));
  press(); // a second STOP changes nothing
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
  const int samples = frames.size();
  QCOMPARE(pings.size(), samples);
  QVERIFY(aliveAfterTheWindow);
  QTRY_VERIFY_WITH_TIMEOUT(controller.isNull(), 60000);
  QCOMPARE(recordFiles().size(), 1);
  QVERIFY(w("progress_viewer")->toolTip().contains(recordFolder() + "/" + recordFiles().first()));

  const Record record = readRecord(recordFiles().first());
  QCOMPARE(record.header, QStringLiteral("NDI Source Name, Frame Width, Frame Height, Default FPS, Time(ms), "
                                         "Receiver Index, Received FPS, Received Frame Length"));
  QCOMPARE(record.rows.size(), samples);
  QSet<QString> receivers;
  for (int i = 0; i < record.rows.size(); ++i) {
    const QStringList fields = record.rows[i].split(',');
    QCOMPARE(fields.size(), 8);
    QCOMPARE(fields[0], cams.names()[1]);
    QCOMPARE(fields.mid(1, 3), QStringList({"320", "180", "25"}));
    receivers.insert(fields[5]);
    // The charts got the same sample: series, time, fps and frame length.
    QCOMPARE(frames.at(i).at(0).toInt() + 1, fields[5].toInt());
    QCOMPARE(frames.at(i).at(1).toString(), fields[4]);
    QCOMPARE(QString::number(frames.at(i).at(2).toDouble(), 'g', 6), fields[6]);
    QCOMPARE(QString::number(pings.at(i).at(2).toDouble()), fields[7]);
  }
  QCOMPARE(receivers, QSet<QString>({"1", "2", "3", "4"}));
  // Beside the record, its summary: the four receivers with the runtime's
  // counts and the source's exact rate.
  const QJsonObject summary = readSummary(recordFiles().first());
  QCOMPARE(summary.value("mode").toString(), QStringLiteral("SINGLE"));
  QCOMPARE(summary.value("endReason").toString(), QStringLiteral("stopped"));
  const QJsonArray summarised = summary.value("receivers").toArray();
  QCOMPARE(summarised.size(), 4);
  int rows = 0;
  for (int i = 0; i < 4; ++i) {
    const QJsonObject r = summarised.at(i).toObject();
    QCOMPARE(r.value("receiver").toInt(), i + 1);
    QCOMPARE(r.value("nominalRate").toString(), QStringLiteral("25/1"));
    QCOMPARE(r.value("codec").toString(), QStringLiteral("SpeedHQ"));
    QVERIFY(r.value("lostBefore").isDouble() && r.value("endTimeMs").isDouble());
    rows += r.value("frames").toInt();
  }
  QCOMPARE(rows, record.rows.size());
  // The last receiver's end put the preview back to no source.
  QCOMPARE(previewList(), QStringList({"NONE=-1"}));
  for (const char* unlocked : {"multiOption", "analysisOption", "benchmarkOption", "btn_refresh", "timeList"})
    QVERIFY2(w(unlocked)->isEnabled(), unlocked);
  // A SINGLE test never writes MULTIPLE's table; its title stays with its lines.
  w<QRadioButton>("multiOption")->click();
  QCOMPARE(cell("tblStatus", 0, 1), cams.names()[1]);
  QCOMPARE(cell("tblStatus", 0, 2), QString());
  QCOMPARE(cell("tblStatus", 0, 3), QString());
  QCOMPARE(w<QLabel>("L2")->text(), cams.names()[1]);
  box(1)->click();
}

void NDIWindowRunTest::stopOnACleanSourceShowsPass() {
  QStringList opened;
  strip()->setUrlOpener([&](const QUrl& url) {
    opened << url.toLocalFile();
    return true;
  });
  // A clean source kept at full rate passes. A machine that freezes for a
  // second makes the receivers truly short: then once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    chooseSingle(2, 2, 5);
    QSignalSpy frames(window, &NDIWindow::frameRender);
    press();
    QVERIFY(!strip()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 2 * 25 * 2, 60000); // two seconds of two receivers
    press();
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
    if (strip()->verdictText().startsWith("PASS"))
      break;
    qWarning("short on a clean source, once more: %s", qPrintable(strip()->verdictText()));
  }
  QVERIFY(strip()->isVisible());
  QCOMPARE(strip()->verdictText(), QString::fromUtf8("PASS \u2014 2 of 2 receivers kept full rate"));
  const QString record = recordFolder() + "/" + recordFiles().value(0);
  QVERIFY2(strip()->endedText().startsWith("Stopped by the user at ") &&
               strip()->endedText().endsWith(" of 20 s"),
           qPrintable(strip()->endedText()));
  QCOMPARE(strip()->recordText(), "Record: " + record);
  QVERIFY(w<QLabel>("lblRecord")->text().endsWith(QFileInfo(record).fileName()));
  QVERIFY(!legendButton(0)->alert() && !legendButton(1)->alert());

  // OPEN REPORT writes the page beside the record, as tavo-report -o does,
  // and opens it; SHOW FILE opens the record's folder.
  QSignalSpy reports(strip(), &ResultStrip::reportOpened);
  w<QToolButton>("btnOpenReport")->click();
  QVERIFY(reports.wait(60000));
  const QString page = QString(record).replace(".csv", ".html");
  QCOMPARE(reports.first().first().toString(), page);
  QCOMPARE(opened, QStringList{page});
  QFile html(page);
  QVERIFY(html.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(html.readAll());
  QVERIFY(text.startsWith("<!DOCTYPE html>"));
  QVERIFY(text.contains("PASS") && text.contains("stopped by the user at"));
  w<QToolButton>("btnShowFile")->click();
  QCOMPARE(opened.value(1), recordFolder());

  // The next test hides the strip until it has ended.
  chooseSingle(2, 1, 5);
  press();
  QVERIFY(!strip()->isVisible());
  press();
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
  QVERIFY(strip()->isVisible());
}

void NDIWindowRunTest::multipleWithRowsTwoAndFive() {
  // With the silent source too, whose probe never answers.
  list.deliver(window, cams.names() + silent.names());
  w<QRadioButton>("multiOption")->click();
  w<QComboBox>("timeList")->setCurrentIndex(0);
  box(1)->click();
  box(4)->click();
  QSignalSpy fpsMeta(window, &NDIWindow::fpsSetMetaInfo);
  QSignalSpy dataMeta(window, &NDIWindow::dataRateSetMetaInfo);
  QSignalSpy pingMeta(window, &NDIWindow::pingSetMetaInfo);
  QSignalSpy labels(window, &NDIWindow::setGraphLabel);
  QSignalSpy frames(window, &NDIWindow::frameRender);
  press();

  QCOMPARE(fpsMeta.value(0), QVariantList({60, 60, 2}));
  QCOMPARE(dataMeta.value(0), QVariantList({60, 100, 2}));
  QCOMPARE(pingMeta.value(0), QVariantList({60, 10, 2}));
  QCOMPARE(labels.size(), 2);
  QCOMPARE(labels.at(0), QVariantList({0, "2"}));
  QCOMPARE(labels.at(1), QVariantList({1, "5"}));
  QCOMPARE(previewList(), QStringList({"NONE=-1", "2=1", "5=4"}));
  QCOMPARE(w<QComboBox>("cmbPreviewSources")->currentIndex(), 1);
  QList<int> indexes;
  for (ReceiverController* controller : controllers())
    indexes << controller->getSourceIndex();
  std::sort(indexes.begin(), indexes.end());
  QCOMPARE(indexes, QList<int>({1, 4}));
  QVERIFY(!w("singleOption")->isEnabled());

  // Each row of tblStatus shows its own source's receiver.
  QTRY_VERIFY_WITH_TIMEOUT(cell("tblStatus", 0, 2).endsWith("fps") && cell("tblStatus", 1, 2).endsWith("fps"),
                           60000);
  QVERIFY(cell("tblStatus", 1, 3).endsWith("ms"));
  // Unchecked during the test: the rows stay, values beside their own names
  // (the row that showed source 5 is not taken over by another).
  box(1)->click();
  QCOMPARE(w<QTableWidget>("tblStatus")->rowCount(), 2);
  QCOMPARE(cell("tblStatus", 1, 1), cams.names()[4]);
  w<QTableWidget>("tblStatus")->item(1, 2)->setText(QString());
  QTRY_VERIFY_WITH_TIMEOUT(cell("tblStatus", 1, 2).endsWith("fps"), 60000);
  QCOMPARE(cell("tblStatus", 0, 1), cams.names()[1]);
  press();
  const QString lastOfFive = cell("tblStatus", 1, 2) + " " + cell("tblStatus", 1, 3); // no sample after STOP
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
  // Then the table follows the check marks, the values kept beside theirs.
  QCOMPARE(w<QTableWidget>("tblStatus")->rowCount(), 1);
  QCOMPARE(cell("tblStatus", 0, 0), QStringLiteral("5"));
  QCOMPARE(cell("tblStatus", 0, 1), cams.names()[4]);
  QCOMPARE(cell("tblStatus", 0, 2) + " " + cell("tblStatus", 0, 3), lastOfFive);
  QCOMPARE(w<QLabel>("L2")->text(), QStringLiteral("  MULTIPLE"));

  // SOURCE INFO is each source's own probe, not the test's samples: nothing
  // for the silent source.
  w<QRadioButton>("singleOption")->click();
  QCOMPARE(w<QLabel>("L2")->text(), QStringLiteral("  MULTIPLE")); // the title stays with the lines
  w<QComboBox>("sourceList")->setCurrentIndex(5);
  for (const char* label : {"label_videoFormat", "label_videoFPS", "label_videoWidth", "label_videoHeight"})
    QCOMPARE(w<QLabel>(label)->text(), QString());
  w<QComboBox>("sourceList")->setCurrentIndex(0);
  QCOMPARE(w<QLabel>("label_videoWidth")->text(), QStringLiteral("320"));
  QCOMPARE(w<QLabel>("label_videoFPS")->text(), QStringLiteral("25fps"));

  const Record record = readRecord(recordFiles().value(0));
  QSet<QString> sourcesAndSeries;
  for (const QString& row : record.rows)
    sourcesAndSeries.insert(row.section(',', 0, 0) + "/" + row.section(',', 5, 5));
  QCOMPARE(sourcesAndSeries, QSet<QString>({cams.names()[1] + "/1", cams.names()[4] + "/2"}));
}

void NDIWindowRunTest::multipleRefusesMoreSourcesThanTheChartsShow() {
  // More sources than the charts' bound: the window is given that many.
  QStringList many;
  for (int i = 0; i < CustomPlot::maxSeriesCount + 1; ++i)
    many << QString("Nowhere (%1)").arg(i + 1);
  list.deliver(window, many);
  w<QRadioButton>("multiOption")->click();
  for (int i = 0; i < many.size(); ++i)
    box(i)->click();
  MessageBoxes boxes;
  QSignalSpy fpsMeta(window, &NDIWindow::fpsSetMetaInfo);
  press();
  QCOMPARE(boxes.messages.size(), 1);
  QVERIFY2(boxes.messages.first().contains(QString::number(CustomPlot::maxSeriesCount)),
           qPrintable(boxes.messages.first()));
  QCOMPARE(fpsMeta.size(), 0);
  QVERIFY(idle());
  QCOMPARE(previewList(), QStringList({"NONE=-1"}));

  // At the bound it starts.
  box(0)->click();
  press();
  QCOMPARE(controllers().size(), CustomPlot::maxSeriesCount);
  QCOMPARE(boxes.messages.size(), 1);
}

void NDIWindowRunTest::timerEndsTheTestAndALaterStopWritesNothing() {
  chooseSingle(0, 1, 1);
  QSignalSpy frames(window, &NDIWindow::frameRender);
  press();
  // Once the timer has ended the test, STOP is pressed while the receivers
  // are still ending.
  auto* test = window->findChild<ReceiveTest*>();
  QVERIFY(test);
  QString buttonThen;
  connect(test, &ReceiveTest::measuringEnded, this, [&] {
    buttonThen = testButton();
    press();
  });
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
  QCOMPARE(buttonThen, QStringLiteral("STOP"));
  QCOMPARE(recordFiles().size(), 1);
  QCOMPARE(readRecord(recordFiles().first()).rows.size(), frames.size());
  QVERIFY(frames.size() > 0);
  QCOMPARE(readSummary(recordFiles().first()).value("endReason").toString(), QStringLiteral("timer"));
  QCOMPARE(w<QRoundProgressBar>("progress_viewer")->value(), 100.0);
  QCOMPARE(strip()->endedText(), QStringLiteral("Ran its whole length of 4 s"));
}

void NDIWindowRunTest::testWithoutFramesWritesAHeaderOnlyRecord() {
  // As on the command line: the record holds the header only, its summary
  // says no frames arrived.
  list.deliver(window, silent.names());
  chooseSingle(0, 2, 1);
  QSignalSpy frames(window, &NDIWindow::frameRender);
  press();
  QCOMPARE(testButton(), QStringLiteral("STOP"));
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
  QCOMPARE(frames.size(), 0);
  QCOMPARE(recordFiles().size(), 1);
  const Record record = readRecord(recordFiles().first());
  QVERIFY(record.header.startsWith("NDI Source Name"));
  QCOMPARE(record.rows, QStringList());
  const QJsonArray receivers = readSummary(recordFiles().first()).value("receivers").toArray();
  QCOMPARE(receivers.size(), 2);
  QCOMPARE(receivers.at(0).toObject().value("reasons").toVariant().toStringList(),
           QStringList{"no frames arrived"});
  QCOMPARE(strip()->verdictText(),
           QString::fromUtf8("SHORT \u2014 2 of 2 receivers short; receiver 1: no frames arrived"));
}

void NDIWindowRunTest::sourceThatGoesAwayEndsTheTestWithItsRecord() {
  SourceProcess leaving;
  QVERIFY2(leaving.start({"--name", "Run Leaving", "--size", "320x180", "--rate", "25"}),
           qPrintable(leaving.error()));
  QVERIFY(list.waitFor(leaving.names()));
  list.deliver(window, leaving.names());
  chooseSingle(0, 2, 5);
  QSignalSpy frames(window, &NDIWindow::frameRender);
  press();
  QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 2 * 40, 60000); // past the measuring window
  leaving.kill();
  // Long before the five minutes: the receivers end on their own, and the
  // record is there as the controls come back, judged short.
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
  QCOMPARE(recordFiles().size(), 1);
  QCOMPARE(readRecord(recordFiles().first()).rows.size(), frames.size());
  const QJsonObject summary = readSummary(recordFiles().first());
  QCOMPARE(summary.value("receivers").toArray().size(), 2);
  QCOMPARE(summary.value("endReason").toString(), QStringLiteral("sources-gone"));
  QCOMPARE(previewList(), QStringList({"NONE=-1"}));
  // Once its announcement has run out, the list lets it go by itself.
  QTRY_VERIFY_WITH_TIMEOUT(w<QComboBox>("sourceList")->findText(leaving.names().first()) < 0, 60000);
  const QString verdict = strip()->verdictText();
  QVERIFY2(
      verdict.startsWith(QString::fromUtf8("SHORT \u2014 2 of 2 receivers short; receiver 1: no frames for "
                                           "the last ")) &&
          verdict.contains("(the connection to the source was lost at "),
      qPrintable(verdict));
  QVERIFY(strip()->endedText().startsWith("Ended at "));
  QVERIFY(legendButton(0)->alert() && legendButton(1)->alert());
}

void NDIWindowRunTest::refusedReceiverShowsWhy() {
  // A stranger holds every connection slot of the source: the test ends at
  // once, short, and the window says why.
  SourceProcess full;
  QVERIFY2(full.start({"--name", "Run Full", "--size", "320x180", "--rate", "25"}), qPrintable(full.error()));
  QVERIFY(list.waitFor(full.names()));
  list.deliver(window, full.names());
  QTRY_COMPARE_WITH_TIMEOUT(cell("detailTable", 0, 5), QStringLiteral("320"), 60000); // probed before
  SlotTaker taker;
  QVERIFY2(taker.hold(full.addresses().first(), 128), taker.output().constData());
  chooseSingle(0, 1, 5);
  press();
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
  const QString why = "the source refused the connection: all its connection slots are taken";
  QCOMPARE(strip()->verdictText(),
           QString::fromUtf8("SHORT \u2014 receiver 1: ") + why + ", no frames arrived");
  QVERIFY(strip()->endedText().startsWith("Ended at "));
  const QJsonArray receivers = readSummary(recordFiles().first()).value("receivers").toArray();
  QCOMPARE(receivers.first().toObject().value("endReason").toString(), why);
}

void NDIWindowRunTest::frozenSourceShowsWhileTheTestRuns() {
  // A source that stops sending mid-test: its receiver's legend button and
  // status row turn the error colour while the test still runs.
  SourceProcess frozen;
  QVERIFY2(frozen.start({"--name", "Run Frozen", "--size", "320x180", "--rate", "25"}),
           qPrintable(frozen.error()));
  QVERIFY(list.waitFor(frozen.names()));
  list.deliver(window, {cams.names()[0], frozen.names()[0]});
  w<QRadioButton>("multiOption")->click();
  w<QComboBox>("timeList")->setCurrentIndex(4);
  box(0)->click();
  box(1)->click();
  QSignalSpy frames(window, &NDIWindow::frameRender);
  press();
  auto seen = [&](int series) {
    return std::count_if(frames.begin(), frames.end(),
                         [&](const QList<QVariant>& sample) { return sample.at(0).toInt() == series; });
  };
  // Past the measuring window: the other receiver keeps full rate.
  QTRY_VERIFY_WITH_TIMEOUT(seen(0) >= 40 && seen(1) >= 40, 60000);
  QVERIFY(::kill(static_cast<pid_t>(frozen.pid()), SIGSTOP) == 0);
  QTRY_VERIFY_WITH_TIMEOUT(legendButton(1)->alert(), 60000);
  QCOMPARE(testButton(), QStringLiteral("STOP"));
  QVERIFY(legendButton(1)->toolTip().contains("no frames for the last"));
  auto* row = w<QTableWidget>("tblStatus")->item(1, 1);
  QVERIFY(row);
  QCOMPARE(row->foreground().color(), QColor(255, 16, 16));
  press();
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
  ::kill(static_cast<pid_t>(frozen.pid()), SIGCONT);
  QVERIFY2(strip()->verdictText().contains("receiver 2: "), qPrintable(strip()->verdictText()));
  frozen.stop(); // gone from the list before the next test
  QTRY_VERIFY_WITH_TIMEOUT(w<QComboBox>("sourceList")->findText(frozen.names().first()) < 0, 60000);
}

void NDIWindowRunTest::sampleTexts() {
  // A source nobody can reach: the sample is handed to the window directly.
  list.deliver(window, {"HOST (Cam 1)"});
  w<QRadioButton>("multiOption")->click();
  w<QComboBox>("timeList")->setCurrentIndex(4);
  box(0)->click();
  QSignalSpy frames(window, &NDIWindow::frameRender);
  QSignalSpy pings(window, &NDIWindow::pingRender);
  press();
  window->sourceFrameReceived(59.94, 5000, 0x59565955, 60, 1920, 1080, 0, 17, 0, 0);
  // Over the charts, at the next tick of the progress.
  QTRY_COMPARE_WITH_TIMEOUT(w<QLabel>("L4")->text(), QStringLiteral("59.94fps (receiver 1)"), 60000);
  QCOMPARE(w<QLabel>("L8")->text(), QStringLiteral("17 ms (receiver 1)"));
  QCOMPARE(cell("tblStatus", 0, 2), QStringLiteral("59.94fps"));
  QCOMPARE(cell("tblStatus", 0, 3), QStringLiteral("17ms"));
  window->sourceFrameReceived(0, 6000, 0, 0, 0, 0, 0, 0, 0, 0); // no frame: zeros, no row
  // SOURCE INFO stays the source's own probe (none answered for this one).
  QCOMPARE(w<QLabel>("label_videoFormat")->text(), QString());
  QCOMPARE(cell("tblStatus", 0, 2), QStringLiteral("0fps"));
  QCOMPARE(cell("tblStatus", 0, 3), QStringLiteral("0ms"));
  QCOMPARE(frames.size(), 2);
  QCOMPARE(frames.at(0), QVariantList({0, 5000, 59.94}));
  QCOMPARE(frames.at(1), QVariantList({0, 6000, 0.0}));
  QCOMPARE(pings.at(0), QVariantList({0, 5000, 17.0}));
  QCOMPARE(pings.at(1), QVariantList({0, 6000, 0.0}));
  window->sourceFrameReceived(59.94, 5000, 0x12345678, 60, 1920, 1080, 0, 17, 0, 0);
  QCOMPARE(w<QLabel>("label_videoFormat")->text(), QString());
  press();

  // A sample after the end only puts the preview back to no source.
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
  const int charted = frames.size();
  w<QComboBox>("cmbPreviewSources")->addItem("1", 0);
  window->sourceFrameReceived(25, 7000, 0x59565955, 25, 320, 180, 0, 40, 0, 0);
  QCOMPARE(previewList(), QStringList({"NONE=-1"}));
  QCOMPARE(frames.size(), charted);
}

void NDIWindowRunTest::dropsAreMarkedOnTheCharts() {
  // Every 30th frame is never sent: a frame of two periods (80 ms at 25 fps)
  // about every 1.2 s, which the default smooth curve alone averages away.
  SourceProcess dropping;
  QVERIFY2(
      dropping.start({"--name", "Run Dropping", "--size", "96x54", "--rate", "25", "--drop-every", "30"}),
      qPrintable(dropping.error()));
  QVERIFY(list.waitFor(dropping.names()));
  list.deliver(window, dropping.names());
  QTRY_COMPARE_WITH_TIMEOUT(cell("detailTable", 0, 4), QStringLiteral("25fps"), 60000);
  chooseSingle(0, 1, 5);
  auto* ping = w<CustomPlot>("pingPlot");
  QVERIFY(ping->smoothButton->isChecked() && !ping->rawButton->isChecked()); // the default view
  press();
  QTRY_VERIFY_WITH_TIMEOUT(ping->dropMarks(0).size() >= 2, 60000);
  press();
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);

  // Frames of more than 1.5 periods only; the lengths themselves follow this
  // machine's timing. The last mark is drawn over its neighbours (a second
  // apart is a few pixels at five minutes), so its own pixels are checked:
  // filled in the series' colour, ringed amber (late) or red (standstill).
  const QVector<DropMark> marks = ping->dropMarks(0);
  for (const DropMark& mark : marks)
    QVERIFY2(mark.lengthMs > 60, qPrintable(QString::number(mark.lengthMs)));
  const QImage image = ping->grab().toImage();
  const PlotGeometry g = plotGeometry(ping->width(), ping->height(), ping->maxX, ping->maxY);
  const DropMark& last = marks.last();
  const DropMarkShape shape = dropMarkShape(last, g, DropMarkSource::FrameLengths);
  QVERIFY(shape.hasMarker);
  QCOMPARE(QColor(image.pixel(shape.marker + QPoint(0, shape.above ? 6 : 0))), CustomPlot::seriesColor(0));
  if (!shape.above)
    QCOMPARE(QColor(image.pixel(shape.marker - QPoint(5, 0))),
             last.standstill ? QColor(179, 38, 30) : QColor(232, 163, 23));
  // The frame-rate chart marks standstills only (a source that sends keeps
  // none, but this machine may stall the test itself).
  for (const DropMark& mark : w<CustomPlot>("fpsPlot")->dropMarks(0))
    QVERIFY(mark.standstill);
  dropping.stop(); // gone from the list before the next test
  QTRY_VERIFY_WITH_TIMEOUT(w<QComboBox>("sourceList")->findText(dropping.names().first()) < 0, 60000);
}

void NDIWindowRunTest::deliveryDuringATestWaitsForItsEnd() {
  chooseSingle(2, 1, 5);
  box(2)->click();
  QSignalSpy frames(window, &NDIWindow::frameRender);
  press();
  // A search that ends during the test finds the list changed.
  list.deliver(window, {cams.names()[4], silent.names()[0]});
  list.spoil();
  QCOMPARE(w<QComboBox>("sourceList")->count(), 5);
  QCOMPARE(cell("tblStatus", 0, 1), cams.names()[2]);
  QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 4, 60000);
  press();
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
  for (const QString& row : readRecord(recordFiles().value(0)).rows)
    QCOMPARE(row.section(',', 0, 0), cams.names()[2]);
  // Applied once the test has ended.
  QCOMPARE(w<QComboBox>("sourceList")->count(), 2);
  QCOMPARE(w<QComboBox>("sourceList")->itemText(0), cams.names()[4]);
  QCOMPARE(w<QTableWidget>("tblStatus")->rowCount(), 0);
}

void NDIWindowRunTest::recordFolderThatCannotBeMadeKeepsTheTestFromStarting() {
  // A file where the record folder should be: the box names the folder and
  // the test does not start.
  QDir().mkpath(QFileInfo(recordFolder()).path());
  QFile blocker(recordFolder());
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  chooseSingle(0, 1, 5);
  MessageBoxes boxes;
  QSignalSpy fpsMeta(window, &NDIWindow::fpsSetMetaInfo);
  press();
  QCOMPARE(boxes.titles, QStringList{"NO RECORD FOLDER"});
  QCOMPARE(boxes.messages.first(), "The record folder " + QDir::toNativeSeparators(recordFolder()) +
                                       " could not be created. The test did not start.");
  QVERIFY(idle());
  QCOMPARE(fpsMeta.size(), 0);

  // Once the folder can be made, TEST starts.
  QVERIFY(QFile::remove(recordFolder()));
  press();
  QCOMPARE(testButton(), QStringLiteral("STOP"));
  press();
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
  QCOMPARE(recordFiles().size(), 1);
  QCOMPARE(boxes.messages.size(), 1);
}

void NDIWindowRunTest::fullDiskShowsItsBox() {
  // A record folder with two pages free: TEST warns first, and once the
  // disk is full the record is not written, with the system's reason, and
  // the rows so far stay in the recording file.
  SmallDisk disk;
  if (!disk.mount(recordFolder(), 64))
    QSKIP("no mount namespace of our own (tests/run-isolated.sh gives one)");
  QVERIFY(disk.leaveFree(2));
  chooseSingle(0, 2, 5);
  QSignalSpy frames(window, &NDIWindow::frameRender);
  MessageBoxes boxes; // TEST ANYWAY, then OK
  press();
  QCOMPARE(boxes.titles, QStringList{"LOW DISK SPACE"});
  QVERIFY2(boxes.messages.first().contains("has 8 KiB free"), qPrintable(boxes.messages.first()));
  QCOMPARE(testButton(), QStringLiteral("STOP"));
  QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 40, 60000);
  QVERIFY(disk.fill());
  const int before = frames.size();
  // Rows that no longer fit: more than the last page of the recording holds.
  QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= before + 150, 60000);
  press();
  QTRY_VERIFY_WITH_TIMEOUT(idle(), 60000);
  QCOMPARE(boxes.titles, QStringList({"LOW DISK SPACE", "RECORD NOT WRITTEN"}));
  QVERIFY2(boxes.messages.at(1).contains("No space left on device") &&
               boxes.messages.at(1).contains("The rows measured so far are in " + recordFolder() + "/tavo_"),
           qPrintable(boxes.messages.at(1)));
  QVERIFY2(strip()->recordText().startsWith("Record not written: The record could not be written in"),
           qPrintable(strip()->recordText()));
  QCOMPARE(recordFiles().filter(QRegularExpression("\\.recording\\.csv$")), recordFiles());
  QCOMPARE(recordFiles().size(), 1);
}

void NDIWindowRunTest::closingDuringATestWritesTheRecordFirst() {
  chooseSingle(3, 2, 5);
  QSignalSpy frames(window, &NDIWindow::frameRender);
  press();
  QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 4, 60000);
  QStringList filesAtClose;
  QObject scope;
  connect(window, &NDIWindow::closeWindow, &scope, [&] { filesAtClose = recordFiles(); });
  QSignalSpy closed(window, &NDIWindow::closeWindow);
  window->requestClose();
  QVERIFY(closed.count() == 1 || closed.wait(60000));
  QCOMPARE(filesAtClose.size(), 1);
  QVERIFY(readRecord(filesAtClose.first()).rows.size() > 0);
  QCOMPARE(readSummary(filesAtClose.first()).value("endReason").toString(), QStringLiteral("closed"));
}

QTEST_MAIN(NDIWindowRunTest)
#include "ndiwindow_run_test.moc"
