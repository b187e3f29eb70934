// Modes, tabs, the controls a run locks, the detail table and closing.
#include "mainwindow/ndiwindow.h"

#include "widgets/custommessagebox.h"
#include "widgets/qtcustomtablewidget.h"
#include "windowchildren.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// Has to name a file that does not exist. The expected messages are built from this same constant,
// so the path can change in one place.
const char* const missingTool = "/nonexistent/NDIAnalysis.exe";

// Answers the next message box once it shows: OK, or Escape. Returns the
// texts the box showed (line 1, line 4) through the given strings.
void answerNextBox(bool pressOk, QString* line1, QString* line4) {
  // Must be called before the click that opens the box: that click returns once the box is closed,
  // so the answer has to come from a timer firing in the meantime.
  auto* poll = new QTimer;
  poll->setInterval(50);
  // The lambda copies the two string pointers, so the caller's strings have to stay alive until a
  // box has been answered.
  QObject::connect(poll, &QTimer::timeout, [=] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<CustomMessageBox*>(top);
      // Skips other top-level windows and boxes that exist but are not on screen.
      if (!box || !box->isVisible())
        continue;
      // Stopped before answering, so that events run by the click cannot trigger a second answer.
      // deleteLater() is used because the timer is still emitting the signal that runs this code.
      poll->stop();
      poll->deleteLater();
      *line1 = box->findChild<QLabel*>("lblText")->text();
      *line4 = box->findChild<QLabel*>("lblText1_1")->text();
      if (pressOk)
        box->findChild<QToolButton*>("btnOk")->click();
      else
        QTest::keyClick(box, Qt::Key_Escape);
      // Leaves at once, since the box may be gone after the answer.
      return;
    }
  });
  poll->start();
}

} // namespace

// Drives one shown window through its buttons and public calls and checks what appears, hides or
// locks. init() restores the idle state and SINGLE before each row; the chosen tab, the window
// size and the discovery carry over between tests. The closing test is declared last because it
// asks the window to close.
class NDIWindowModesTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void switchMode_data();
  void switchMode();
  void analysisWithoutTool_data();
  void analysisWithoutTool();
  void switchTab_data();
  void switchTab();
  void runState_data();
  void runState();
  void statusColumnWidths_data();
  void statusColumnWidths();
  void statusColumnsFollowResize();
  void detailTableSwapsWithCharts();
  void refreshLeavesAnalysisWhenTheToolIsGone();
  void closesOnlyAfterTheLoadChartEnds();

private:
  // Shorthand for a lookup in the shared window. The default type suits checks of visibility,
  // enabled state or style sheet; a specific type is given where its own methods are called.
  template <typename T = QWidget> T* w(const char* name) { return namedChild<T>(window, name); }
  // click() acts like a user's click, signals included, and does nothing on a disabled button.
  void click(const char* radio) { w<QRadioButton>(radio)->click(); }

  NDIWindow* window = nullptr;
};

void NDIWindowModesTest::initTestCase() {
  window = new NDIWindow;
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
}

void NDIWindowModesTest::cleanupTestCase() {
  delete window;
}

// Runs before each data row as well as each plain test. Idle has to come before the click: a run
// may have locked singleOption, and a click on a locked button is ignored. Clearing the variable
// keeps one row's tool path from reaching the next.
void NDIWindowModesTest::init() {
  qunsetenv("TAVO_ANALYSIS_TOOL");
  window->applyRunState(NDIWindow::RunState::Idle);
  click("singleOption");
}

void NDIWindowModesTest::switchMode_data() {
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<int>("sourcePage");
  QTest::addColumn<int>("centralPage");
  // Not hidden (by the mode; a page may still hide them): vW1, SourceContainer, benchmark_container,
  // widReceiverCount, wid_info, widStatusTable.
  QTest::addColumn<QString>("shown");
  QTest::addColumn<bool>("previewEnabled");
  QTest::addColumn<QString>("progressValue");

  // init() already leaves SINGLE checked, so the row goes through MULTIPLE first to make the
  // second click a real change.
  QTest::newRow("single") << QStringList{"multiOption", "singleOption"} << 0 << 0 << "110110" << true << "";
  QTest::newRow("multiple") << QStringList{"multiOption"} << 1 << 0 << "110101" << true << "  MULTIPLE";
  // Read "110010" from the left: vW1 and SourceContainer are shown, benchmark_container and
  // widReceiverCount hidden, wid_info shown, widStatusTable hidden.
  QTest::newRow("analysis") << QStringList{"analysisOption"} << 0 << 1 << "110010" << false << "";
  QTest::newRow("benchmark") << QStringList{"benchmarkOption"} << 0 << 0 << "001110" << true << "";
  QTest::newRow("analysis, then single")
      << QStringList{"analysisOption", "singleOption"} << 0 << 0 << "110110" << true << "";
  // BENCHMARK leaves the central page as it found it: 1 when coming from ANALYSIS, as here, but 0
  // in the plain benchmark row. The preview box is enabled again all the same.
  QTest::newRow("analysis, then benchmark")
      << QStringList{"analysisOption", "benchmarkOption"} << 0 << 1 << "001110" << true << "";
  QTest::newRow("benchmark, then multiple")
      << QStringList{"benchmarkOption", "multiOption"} << 1 << 0 << "110101" << true << "  MULTIPLE";
}

void NDIWindowModesTest::switchMode() {
  QFETCH(QStringList, clicks);
  QFETCH(int, sourcePage);
  QFETCH(int, centralPage);
  QFETCH(QString, shown);
  QFETCH(bool, previewEnabled);
  QFETCH(QString, progressValue);

  // An existing file stands in for the installed tool.
  qputenv("TAVO_ANALYSIS_TOOL", QCoreApplication::applicationFilePath().toLocal8Bit());
  // Clicks are made in order, and only the state after the last one is checked.
  for (const QString& radio : clicks)
    click(radio.toLatin1());

  QCOMPARE(w<QStackedWidget>("SourceContainer")->currentIndex(), sourcePage);
  QCOMPARE(w<QStackedWidget>("CentralContainer")->currentIndex(), centralPage);
  const char* const names[] = {"vW1",      "SourceContainer", "benchmark_container", "widReceiverCount",
                               "wid_info", "widStatusTable"};
  // isHidden() reads the widget's own flag, not that of its ancestors. In the multiple row
  // widReceiverCount counts as shown, although the page that holds it is not the current one.
  for (int i = 0; i < 6; ++i)
    QVERIFY2(w(names[i])->isHidden() == (shown[i] == '0'), names[i]);
  QCOMPARE(w<QComboBox>("cmbPreviewSources")->isEnabled(), previewEnabled);
  QCOMPARE(w<QLabel>("L2")->text(), progressValue);
  QVERIFY(w<QRadioButton>(clicks.last().toLatin1())->isChecked());
}

void NDIWindowModesTest::analysisWithoutTool_data() {
  QTest::addColumn<bool>("pressOk");
  QTest::addColumn<QString>("checked");
  QTest::addColumn<int>("sourcePage");
  // Both rows start from MULTIPLE, page 1. OK moves to SINGLE and page 0, while Escape leaves the
  // page at 1 with ANALYSIS still checked.
  QTest::newRow("OK returns to SINGLE") << true << "singleOption" << 0;
  QTest::newRow("Escape keeps ANALYSIS checked, page as it was") << false << "analysisOption" << 1;
}

void NDIWindowModesTest::analysisWithoutTool() {
  QFETCH(bool, pressOk);
  QFETCH(QString, checked);
  QFETCH(int, sourcePage);

  // Starting on page 1 is what tells the two answers apart; from SINGLE both would end on page 0.
  click("multiOption");
  qputenv("TAVO_ANALYSIS_TOOL", missingTool);
  QString line1, line4;
  // Armed ahead of the click, which opens the box and comes back after it is answered. That is why
  // both strings can be compared right below.
  answerNextBox(pressOk, &line1, &line4);
  click("analysisOption");

  QCOMPARE(line1, QStringLiteral("FAIL"));
  QCOMPARE(line4, QString("The analysis tool tavo-analysis was not found. It was looked for at: ") +
                      missingTool + ".");
  QVERIFY(w<QRadioButton>(checked.toLatin1())->isChecked());
  QCOMPARE(w<QStackedWidget>("SourceContainer")->currentIndex(), sourcePage);
  // Whatever the answer, the analysis page must not open and the preview box must stay enabled,
  // unlike in a successful switch to ANALYSIS.
  QCOMPARE(w<QStackedWidget>("CentralContainer")->currentIndex(), 0);
  QVERIFY(w("vW1")->isVisibleTo(window));
  QVERIFY(!w("benchmark_container")->isVisibleTo(window));
  QVERIFY(w<QComboBox>("cmbPreviewSources")->isEnabled());
}

void NDIWindowModesTest::switchTab_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("panel");
  QTest::newRow("SYSTEM") << "btn_system"
                          << "sys_info";
  QTest::newRow("NETWORK") << "btn_network"
                           << "net_info";
  // DEVICE comes last because the window opens on it; after the two other rows its click is a real
  // change, and later tests find the starting tab again.
  QTest::newRow("DEVICE") << "btn_dev"
                          << "dev_info";
}

void NDIWindowModesTest::switchTab() {
  QFETCH(QString, button);
  QFETCH(QString, panel);
  w<QToolButton>(button.toLatin1())->click();

  // %1 takes the button's object name. The sheets are compared as text, so even a changed space or
  // property order in the window's version fails.
  const QString inactive =
      "#%1{background-color:#1a1a1a;color:#424242;border:none;border-top-left-radius:5px;"
      "border-top-right-radius:5px;}";
  const QString active = "#%1{background-color:#202020;color:#15cfbb;border:none;border-top-left-radius:5px;"
                         "border-top-right-radius:5px;}";
  const QStringList tabs = {"btn_dev", "btn_system", "btn_network"};
  const QStringList panels = {"dev_info", "sys_info", "net_info"};
  // Goes through all three pairs for each click, so a tab that stays highlighted or a panel that
  // stays open is caught, not just a missing new one.
  for (int i = 0; i < 3; ++i) {
    const bool chosen = tabs[i] == button;
    QCOMPARE(w(tabs[i].toLatin1())->styleSheet(), (chosen ? active : inactive).arg(tabs[i]));
    QCOMPARE(w(panels[i].toLatin1())->isVisibleTo(window), panels[i] == panel);
  }
}

void NDIWindowModesTest::runState_data() {
  // The enum travels as an int, which Qt Test can store without registering a type, and runState
  // converts it back.
  QTest::addColumn<int>("state");
  QTest::addColumn<QStringList>("locked");
  QTest::addColumn<QString>("testText");
  // Locked during each kind of run. Added to these are the radio buttons of the other three modes;
  // the running mode's own button stays enabled.
  const QStringList common = {"btn_refresh", "btn_import",  "btn_export",
                              "btn_import1", "btn_export1", "timeList"};
  QTest::newRow("idle") << int(NDIWindow::RunState::Idle) << QStringList() << "TEST";
  QTest::newRow("SINGLE test") << int(NDIWindow::RunState::SingleTest)
                               << QStringList{"multiOption", "analysisOption", "benchmarkOption"} + common
                               << "STOP";
  QTest::newRow("MULTIPLE test") << int(NDIWindow::RunState::MultipleTest)
                                 << QStringList{"singleOption", "analysisOption", "benchmarkOption"} + common
                                 << "STOP";
  QTest::newRow("analysis") << int(NDIWindow::RunState::Analysis)
                            << QStringList{"singleOption", "multiOption", "benchmarkOption"} + common
                            << "STOP";
}

// Checks each control for being locked or free, so both a forgotten lock and an excess one fail.
void NDIWindowModesTest::runState() {
  QFETCH(int, state);
  QFETCH(QStringList, locked);
  QFETCH(QString, testText);

  // Every control a run may lock, and the ones no run locks.
  const QStringList controls = {"singleOption", "multiOption", "analysisOption", "benchmarkOption",
                                "btn_refresh",  "btn_import",  "btn_export",     "btn_import1",
                                "btn_export1",  "timeList",    "btn_dev",        "btn_system",
                                "btn_network",  "sourceList",  "threadCount",    "cmbPreviewSources"};
  // Entering one run state after another, then idle, must leave nothing locked.
  for (auto before : {NDIWindow::RunState::Analysis, NDIWindow::RunState::Idle}) {
    window->applyRunState(before);
    window->applyRunState(NDIWindow::RunState(state));
    for (const QString& name : controls)
      QVERIFY2(w(name.toLatin1())->isEnabled() == !locked.contains(name), qPrintable(name));
    QCOMPARE(w<QToolButton>("btn_test")->text(), testText);
    QVERIFY(w<QToolButton>("btn_test")->isEnabled()); // STOP ends an analysis too
  }
  window->applyRunState(NDIWindow::RunState::Idle);
  for (const QString& name : controls)
    QVERIFY2(w(name.toLatin1())->isEnabled(), qPrintable(name));
  QCOMPARE(w<QToolButton>("btn_test")->text(), QStringLiteral("TEST"));
}

// The widths are for number, name and two value columns. At 1000, 50 and twice 300 are taken and
// the name gets the remaining 350; at 810 that remainder is 160, its lower limit.
void NDIWindowModesTest::statusColumnWidths_data() {
  QTest::addColumn<int>("tableWidth");
  QTest::addColumn<QVector<int>>("widths");
  QTest::newRow("wide: the name takes the rest") << 1000 << QVector<int>{50, 350, 300, 300};
  QTest::newRow("the name at its narrowest") << 810 << QVector<int>{50, 160, 300, 300};
  // 700 less 50 and 160 leaves 490, so the two value columns get 245 each.
  QTest::newRow("narrower: the values give way") << 700 << QVector<int>{50, 160, 245, 245};
  // 190 would remain, or 95 each, but the value columns stop at 110. The sum of 430 is then wider
  // than the table.
  QTest::newRow("the values at their narrowest") << 400 << QVector<int>{50, 160, 110, 110};
}

void NDIWindowModesTest::statusColumnWidths() {
  QFETCH(int, tableWidth);
  // QTEST compares the result with the current row's "widths" column. The function is static, so
  // the window's state plays no part.
  QTEST(NDIWindow::statusColumnWidths(tableWidth), "widths");
}

void NDIWindowModesTest::statusColumnsFollowResize() {
  click("multiOption");
  auto* table = w<QTableWidget>("tblStatus");
  // The last size is the form's own, so later tests get the window back as it was built.
  for (QSize size : {QSize(1900, 1000), QSize(1280, 700), QSize(1752, 968)}) {
    window->resize(size);
    // A resize may be settled with the window system later, so the columns are read after the size
    // has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), size, 20000);
    // The expected widths come from the tested function itself. This test covers that they are
    // applied after a resize; statusColumnWidths covers the numbers.
    const QVector<int> widths = NDIWindow::statusColumnWidths(table->viewport()->width());
    for (int column = 0; column < 4; ++column)
      QCOMPARE(table->columnWidth(column), widths[column]);
    QVERIFY(table->columnWidth(1) >= 160);
  }
}

void NDIWindowModesTest::detailTableSwapsWithCharts() {
  click("multiOption");
  // The button on sourceTable opens the details in place of the charts, and the one on detailTable
  // brings the charts back.
  w<QtCustomTableWidget>("sourceTable")->detailsButton()->click();
  QVERIFY(!w("middleContainer")->isVisibleTo(window));
  QVERIFY(w("multiInfoContainer")->isVisibleTo(window));
  w<QtCustomTableWidget>("detailTable")->detailsButton()->click();
  QVERIFY(w("middleContainer")->isVisibleTo(window));
  QVERIFY(!w("multiInfoContainer")->isVisibleTo(window));

  // Choosing SINGLE brings the charts back too.
  w<QtCustomTableWidget>("sourceTable")->detailsButton()->click();
  // Leaves with the details still open, so the mode change itself has to undo the swap and also
  // hide horizontalWidget_collapse.
  click("singleOption");
  QVERIFY(w("middleContainer")->isVisibleTo(window));
  QVERIFY(!w("multiInfoContainer")->isVisibleTo(window));
  QVERIFY(!w("horizontalWidget_collapse")->isVisibleTo(window));
}

void NDIWindowModesTest::refreshLeavesAnalysisWhenTheToolIsGone() {
  // The test's own executable serves as a path that surely exists, so ANALYSIS opens without a
  // message box.
  qputenv("TAVO_ANALYSIS_TOOL", QCoreApplication::applicationFilePath().toLocal8Bit());
  click("analysisOption");
  QCOMPARE(w<QStackedWidget>("CentralContainer")->currentIndex(), 1);

  // A refresh starts only once the running discovery has ended.
  auto* title = w<QLabel>("label_source");
  QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("NDI SOURCES"), 30000);
  w<QToolButton>("btn_refresh")->click();
  // The title is compared right after the click with no wait, so the refresh has to set it before
  // click() returns.
  QCOMPARE(title->text(), QStringLiteral("FINDING SOURCES..."));
  QVERIFY(w<QRadioButton>("analysisOption")->isChecked());
  QCOMPARE(w("analysisOption")->toolTip(), QString());

  // Changing the variable alone moves nothing; the next refresh is what notices that the tool is
  // gone. The wait below lets the current discovery end first.
  qputenv("TAVO_ANALYSIS_TOOL", missingTool);
  QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("NDI SOURCES"), 30000);
  w<QToolButton>("btn_refresh")->click();
  // The window falls back to SINGLE without a message box: none is answered here, and the reason
  // appears as the radio button's tooltip, worded like the box text in analysisWithoutTool.
  QVERIFY(w<QRadioButton>("singleOption")->isChecked());
  QCOMPARE(w<QStackedWidget>("CentralContainer")->currentIndex(), 0);
  QCOMPARE(w("analysisOption")->toolTip(),
           QString("The analysis tool tavo-analysis was not found. It was looked for at: ") + missingTool +
               ".");
}

void NDIWindowModesTest::closesOnlyAfterTheLoadChartEnds() {
  // Set up before the request, so that a signal sent too early, inside requestClose(), would be
  // counted and fail the next check.
  QSignalSpy closed(window, &NDIWindow::closeWindow);
  window->requestClose();
  QCOMPARE(closed.count(), 0); // the load chart reports its end later
  // Returns true as soon as the signal arrives, or false after 30 seconds. The count below then
  // rules out a second signal by that point.
  QVERIFY(closed.wait(30000));
  QCOMPARE(closed.count(), 1);
}

QTEST_MAIN(NDIWindowModesTest)
#include "ndiwindow_modes_test.moc"
