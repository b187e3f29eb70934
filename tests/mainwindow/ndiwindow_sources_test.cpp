// The source lists against real tavo-source processes: discovery, the four
// places a source appears, the info probes, check boxes, and deliveries that
// the window must copy, hold back or drop answers for.
#include "mainwindow/ndiwindow.h"
#include "sourceprocess.h"
#include "windowsources.h"

#include "widgets/customheader.h"
#include "windowchildren.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QThread>
#include <QtTest>

class NDIWindowSourcesTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();

  void discoveryFillsTheListsAndProbes();
  void listsFollowTheNetwork();
  void statusCodesKeepTheListsAnEmptyDeliveryClearsThem();
  void checkBoxesDriveHeaderAndStatusTable();
  void probeAnswerOfAnEarlierDeliveryIsDropped();
  void deliveriesAreCopied();
  void videoFormatName_data();
  void videoFormatName();
  void closingStopsAProbeThatNeverAnswers();

private:
  template <typename T = QWidget> T* w(const char* name) { return namedChild<T>(window, name); }
  QString cell(const char* table, int row, int column) {
    return cellText(w<QTableWidget>(table), row, column);
  }
  QCheckBox* box(int row) { return sourceCheckBox(window, row); }
  QStringList statusRows() {
    QStringList rows;
    for (int r = 0; r < w<QTableWidget>("tblStatus")->rowCount(); ++r)
      rows << cell("tblStatus", r, 0) + " " + cell("tblStatus", r, 1);
    return rows;
  }
  bool headerChecked() {
    return static_cast<CustomHeader*>(w<QTableWidget>("sourceTable")->horizontalHeader())->isBoxChecked();
  }
  // Probe threads are the window's children while they run.
  int runningProbes() { return window->findChildren<QThread*>(QStringLiteral("sourceProbe")).size(); }
  QStringList all() const { return cams.names() + silent.names(); }

  SourceProcess cams;
  SourceProcess silent;
  SourceProcess exact;
  WindowSources list;
  NDIWindow* window = nullptr;
};

void NDIWindowSourcesTest::initTestCase() {
  QVERIFY2(
      cams.start(
          {"--name", "List Cam", "--count", "3", "--size", "320x180", "--rate", "25", "--codec", "raw"}, 3),
      qPrintable(cams.error()));
  QVERIFY2(
      exact.start({"--name", "Exact Cam", "--size", "96x54", "--rate", "60000/1001", "--codec", "speedhq"}),
      qPrintable(exact.error()));
  // Announced and connectable, but no video for 800 s (within its 900 s life).
  QVERIFY2(silent.start({"--name", "Silent Cam", "--size", "96x54", "--stall-at", "0:800000"}),
           qPrintable(silent.error()));
  QVERIFY(list.waitFor(all() + exact.names()));
  window = new NDIWindow;
  QCOMPARE(w<QLabel>("label_source")->text(), QStringLiteral("FINDING SOURCES..."));
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
}

void NDIWindowSourcesTest::cleanupTestCase() {
  delete window;
}

void NDIWindowSourcesTest::discoveryFillsTheListsAndProbes() {
  auto* sourceList = w<QComboBox>("sourceList");
  // Every source running before the window is in its first list: the first
  // search waits until discovery has settled. (The list is filled at once.)
  QTRY_VERIFY_WITH_TIMEOUT(sourceList->count() > 0, 60000);
  QCOMPARE(sourceList->count(), 5);
  QTRY_VERIFY_WITH_TIMEOUT(searchEnded(window), 60000);
  QStringList shown;
  for (int i = 0; i < 5; ++i)
    shown << sourceList->itemText(i);
  const QStringList expected = all() + exact.names();
  QCOMPARE(QSet<QString>(shown.begin(), shown.end()), QSet<QString>(expected.begin(), expected.end()));

  QCOMPARE(w<QTableWidget>("sourceTable")->rowCount(), 5);
  QCOMPARE(w<QTableWidget>("detailTable")->rowCount(), 5);
  for (int i = 0; i < 5; ++i) {
    QCOMPARE(cell("sourceTable", i, 1), QString::number(i + 1));
    QCOMPARE(cell("sourceTable", i, 2), shown[i]);
    QCOMPARE(box(i)->checkState(), Qt::Unchecked);
    QCOMPARE(cell("detailTable", i, 0), QString::number(i + 1));
    QCOMPARE(cell("detailTable", i, 1), shown[i]);
    QCOMPARE(cell("detailTable", i, 2), QString::fromUtf8(list.url(shown[i])));
    QVERIFY(!(w<QTableWidget>("sourceTable")->item(i, 2)->flags() & Qt::ItemIsEditable));
  }
  const int silentRow = shown.indexOf(silent.names().first());
  const int exactRow = shown.indexOf(exact.names().first());
  for (int i = 0; i < 5; ++i) {
    if (i == silentRow || i == exactRow)
      continue;
    QTRY_COMPARE_WITH_TIMEOUT(cell("detailTable", i, 6), QStringLiteral("180"), 60000);
    QCOMPARE(cell("detailTable", i, 3), QStringLiteral("UYVY \u00b7 uncompressed"));
    QCOMPARE(cell("detailTable", i, 4), QStringLiteral("25fps"));
    QCOMPARE(cell("detailTable", i, 5), QStringLiteral("320"));
  }
  // The exact rate, never the integer quotient (59), and the codec.
  QTRY_COMPARE_WITH_TIMEOUT(cell("detailTable", exactRow, 6), QStringLiteral("54"), 60000);
  QCOMPARE(cell("detailTable", exactRow, 3), QStringLiteral("UYVY \u00b7 SpeedHQ"));
  QCOMPARE(cell("detailTable", exactRow, 4), QStringLiteral("59.94fps"));
  QCOMPARE(cell("detailTable", silentRow, 3), QString());

  // SOURCE INFO is the selected source's own probe; nothing for the silent one.
  sourceList->setCurrentIndex(exactRow);
  QCOMPARE(w<QLabel>("label_videoFormat")->text(), QStringLiteral("UYVY \u00b7 SpeedHQ"));
  QCOMPARE(w<QLabel>("label_videoFPS")->text(), QStringLiteral("59.94fps"));
  QCOMPARE(w<QLabel>("label_videoWidth")->text(), QStringLiteral("96"));
  QCOMPARE(w<QLabel>("label_videoHeight")->text(), QStringLiteral("54"));
  QCOMPARE(w<QLabel>("L2")->text(), shown[exactRow]);
  sourceList->setCurrentIndex(silentRow);
  for (const char* label : {"label_videoFormat", "label_videoFPS", "label_videoWidth", "label_videoHeight"})
    QCOMPARE(w<QLabel>(label)->text(), QString());
  QCOMPARE(w<QLabel>("L2")->text(), shown[silentRow]);
  QCOMPARE(w<QComboBox>("sourceList")->placeholderText(), QString());
}

void NDIWindowSourcesTest::listsFollowTheNetwork() {
  auto* sourceList = w<QComboBox>("sourceList");
  const auto listed = [&](const QString& name) { return sourceList->findText(name) >= 0; };
  // What the user chose stays with its source while others come and go.
  const int exactRow = sourceList->findText(exact.names().first());
  sourceList->setCurrentIndex(exactRow);
  box(exactRow)->click();

  SourceProcess later;
  QVERIFY2(later.start({"--name", "Later Cam", "--size", "96x54", "--rate", "25"}),
           qPrintable(later.error()));
  QTRY_VERIFY_WITH_TIMEOUT(listed(later.names().first()), 60000);
  QCOMPARE(sourceList->count(), 6);
  QCOMPARE(sourceList->currentText(), exact.names().first());
  QCOMPARE(box(sourceList->findText(exact.names().first()))->checkState(), Qt::Checked);
  QCOMPARE(statusRows().size(), 1);
  QVERIFY(statusRows().first().endsWith(exact.names().first()));
  QCOMPARE(w<QLabel>("label_videoFPS")->text(), QStringLiteral("59.94fps"));
  QVERIFY(searchEnded(window)); // nobody asked: no "FINDING SOURCES..."

  later.kill(); // no goodbye: it goes when its announcement runs out
  QTRY_VERIFY_WITH_TIMEOUT(!listed(later.names().first()), 60000);
  QCOMPARE(sourceList->count(), 5);

  // Refresh still forces a search, which delivers the list as it is.
  window->refreshSource();
  QCOMPARE(w<QLabel>("label_source")->text(), QStringLiteral("FINDING SOURCES..."));
  QTRY_VERIFY_WITH_TIMEOUT(searchEnded(window), 60000);
  QCOMPARE(sourceList->count(), 5);
  QCOMPARE(box(sourceList->findText(exact.names().first()))->checkState(), Qt::Checked);
  box(sourceList->findText(exact.names().first()))->click();
}

void NDIWindowSourcesTest::statusCodesKeepTheListsAnEmptyDeliveryClearsThem() {
  list.deliver(window, all());
  box(1)->click();
  const QStringList before = statusRows();
  QCOMPARE(before, QStringList{"2 " + all()[1]});
  for (int code : {10000, 10001}) {
    window->getNDISource(nullptr, code);
    QCOMPARE(w<QComboBox>("sourceList")->count(), 4);
    QCOMPARE(w<QTableWidget>("detailTable")->rowCount(), 4);
    QCOMPARE(box(1)->checkState(), Qt::Checked);
    QCOMPARE(statusRows(), before);
  }

  list.deliver(window, {});
  QCOMPARE(w<QComboBox>("sourceList")->count(), 0);
  for (const char* table : {"sourceTable", "detailTable", "tblStatus"})
    QCOMPARE(w<QTableWidget>(table)->rowCount(), 0);
  QVERIFY(!headerChecked());
  // An empty list says how sources on other machines are found.
  const QString placeholder = w<QComboBox>("sourceList")->placeholderText();
  const QString hint = w<QComboBox>("sourceList")->toolTip();
  for (const QString& text : {placeholder, hint}) {
    QVERIFY2(text.contains("TAVO_NDI_MULTICAST"), qPrintable(text));
    QVERIFY2(text.contains("TAVO_NDI_DISCOVERY"), qPrintable(text));
  }
  QCOMPARE(w<QTableWidget>("sourceTable")->toolTip(), hint);
  // Codes on an empty list keep the hint.
  window->getNDISource(nullptr, 10001);
  QCOMPARE(w<QComboBox>("sourceList")->placeholderText(), placeholder);

  list.deliver(window, all());
  QCOMPARE(w<QComboBox>("sourceList")->count(), 4);
  QCOMPARE(w<QComboBox>("sourceList")->placeholderText(), QString());
  QCOMPARE(w<QComboBox>("sourceList")->toolTip(), QString());
}

void NDIWindowSourcesTest::checkBoxesDriveHeaderAndStatusTable() {
  list.deliver(window, all());
  const QStringList names = all();
  for (int r = 0; r < 4; ++r)
    box(r)->click();
  QVERIFY(headerChecked());
  QCOMPARE(statusRows(), QStringList({"1 " + names[0], "2 " + names[1], "3 " + names[2], "4 " + names[3]}));

  box(1)->click(); // one unchecked: the header keeps its mark
  QVERIFY(headerChecked());
  QCOMPARE(statusRows(), QStringList({"1 " + names[0], "3 " + names[2], "4 " + names[3]}));
  for (int r : {0, 2})
    box(r)->click();
  QVERIFY(headerChecked());
  QCOMPARE(statusRows(), QStringList({"4 " + names[3]}));
  box(3)->click(); // none checked: the mark goes
  QVERIFY(!headerChecked());
  QCOMPARE(statusRows(), QStringList());

  // The header's box (un)checks every row.
  QHeaderView* header = w<QTableWidget>("sourceTable")->horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, CustomHeader::checkBoxRect().center());
  QVERIFY(headerChecked());
  for (int r = 0; r < 4; ++r)
    QCOMPARE(box(r)->checkState(), Qt::Checked);
  QCOMPARE(statusRows().size(), 4);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, CustomHeader::checkBoxRect().center());
  QVERIFY(!headerChecked());
  QCOMPARE(statusRows(), QStringList());
}

namespace {

// Runs `action` once, just before the first queued call reaches `target`.
class BeforeFirstQueuedCall : public QObject {
public:
  BeforeFirstQueuedCall(QObject* target, std::function<void()> action)
      : target(target)
      , action(std::move(action)) {
    target->installEventFilter(this);
  }
  ~BeforeFirstQueuedCall() override { target->removeEventFilter(this); }
  bool fired() const { return !action; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == target && event->type() == QEvent::MetaCall && action) {
      std::function<void()> run = std::move(action);
      action = nullptr;
      run();
    }
    return false;
  }

private:
  QObject* target;
  std::function<void()> action;
};

} // namespace

void NDIWindowSourcesTest::probeAnswerOfAnEarlierDeliveryIsDropped() {
  // No probe left, so the first queued call to the window is the answer below.
  list.deliver(window, {});
  QTRY_COMPARE_WITH_TIMEOUT(runningProbes(), 0, 60000);

  // Row 0: a camera, then the silent source. The camera's probe answers
  // after the silent source has taken its row.
  list.deliver(window, {cams.names()[0]});
  BeforeFirstQueuedCall replace(window, [&] { list.deliver(window, {silent.names()[0]}); });
  QTRY_VERIFY_WITH_TIMEOUT(replace.fired(), 60000);
  // The camera's probe ends after its answer; the silent one stays.
  QTRY_COMPARE_WITH_TIMEOUT(runningProbes(), 1, 60000);
  QCOMPARE(cell("detailTable", 0, 1), silent.names()[0]);
  QCOMPARE(cell("detailTable", 0, 3), QString());
  QCOMPARE(cell("detailTable", 0, 5), QString());
}

void NDIWindowSourcesTest::deliveriesAreCopied() {
  // The finder's next search rewrites its array; the window must not care.
  const QString cam = cams.names()[2];
  list.deliver(window, {cam});
  list.spoil();
  box(0)->click();
  QCOMPARE(statusRows(), QStringList{"1 " + cam});
  // The probe reached the source through the window's copy of the address.
  QTRY_COMPARE_WITH_TIMEOUT(cell("detailTable", 0, 5), QStringLiteral("320"), 60000);
  QCOMPARE(cell("detailTable", 0, 2), QString::fromUtf8(list.url(cam)));
}

void NDIWindowSourcesTest::videoFormatName_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("name");
  const std::pair<quint32, const char*> table[] = {
      {0x59565955, "UYVY"}, {0x41565955, "UYVA"}, {0x36313250, "P216"}, {0x36314150, "PA16"},
      {0x32315659, "YV12"}, {0x30323449, "I420"}, {0x3231564E, "NV12"}, {0x41524742, "BGRA"},
      {0x58524742, "BGR"},  {0x41424752, "RGBA"}, {0x58424752, "RGB"},  {0, ""},
      {0x12345678, ""},
  };
  for (const auto& entry : table)
    QTest::addRow("0x%08x", entry.first) << int(entry.first) << QString::fromLatin1(entry.second);
}

void NDIWindowSourcesTest::videoFormatName() {
  QFETCH(int, code);
  QTEST(NDIWindow::videoFormatName(code), "name");
}

void NDIWindowSourcesTest::closingStopsAProbeThatNeverAnswers() {
  list.deliver(window, {silent.names()[0]});
  QVERIFY(runningProbes() >= 1);
  QSignalSpy closed(window, &NDIWindow::closeWindow);
  window->requestClose();
  QVERIFY(closed.count() == 1 || closed.wait(60000));
  QCOMPARE(runningProbes(), 0);
  QCOMPARE(closed.count(), 1);
}

QTEST_MAIN(NDIWindowSourcesTest)
#include "ndiwindow_sources_test.moc"
