// The window's form: names, texts, items and where the widgets sit.
#include "mainwindow/ndiwindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

// Builds one window and compares its child objects, looked up by name, with tables of expected
// values. A slot ending in _data fills the rows, and Qt Test runs the slot of the matching name
// once per row. Slots run in declaration order and share the window, so what one leaves behind
// reaches the next. The property checks come first, on a window not yet shown; the colour checks
// then show it. The start state comes last and still expects the first discovery to be running, so
// earlier slots must not let it finish.
class NDIWindowFormTest : public QObject {
  Q_OBJECT

private slots:
  // Runs once, before the first test. The window stays unshown here because properties, texts and
  // layouts can be read without it; slots that need painting or visibility call show() themselves.
  void initTestCase() { window = new NDIWindow; }
  // The window has no parent, so no other object would free it.
  void cleanupTestCase() { delete window; }

  void objectNames_data();
  void objectNames();
  void containment_data();
  void containment();
  void staticTexts_data();
  void staticTexts();
  void tableHeaders_data();
  void tableHeaders();
  void comboItems_data();
  void comboItems();
  void sizes_data();
  void sizes();
  void layouts_data();
  void layouts();
  void tooltipsAndTables();
  void columnsAndWindow();
  void panelColours_data();
  void panelColours();
  void titlesAreTeal();
  void startState();

private:
  // Owned by this class from initTestCase to cleanupTestCase. Tests must not delete it or leave it
  // altered in a way a later slot would trip over.
  NDIWindow* window = nullptr;
};

// One column is enough, since the object name travels as the row's tag. Class names are plain
// strings, so the custom widgets need no headers here.
void NDIWindowFormTest::objectNames_data() {
  QTest::addColumn<QString>("className");
  const char* const table[][2] = {
      {"ndiMainWidget", "QWidget"},
      {"horizontalLayout", "QHBoxLayout"},
      {"verticalWidget1", "QWidget"},
      {"vW", "QWidget"},
      {"label_source", "QLabel"},
      {"btn_refresh", "QToolButton"},
      {"horizontalWidget", "QWidget"},
      {"singleOption", "QRadioButton"},
      {"multiOption", "QRadioButton"},
      {"analysisOption", "QRadioButton"},
      {"benchmarkOption", "QRadioButton"},
      {"lblSingle", "QLabel"},
      {"lblMultiple", "QLabel"},
      {"lblAnalysis", "QLabel"},
      {"lblBenchMark", "QLabel"},
      {"SourceContainer", "QStackedWidget"},
      {"pageSingleContainer", "QWidget"},
      {"pageMultiContainer", "QWidget"},
      {"pageAnalysis", "QWidget"},
      {"sourceList", "QComboBox"},
      {"widReceiverCount", "QWidget"},
      {"receiverCount", "QLabel"},
      {"threadCount", "QComboBox"},
      {"label_info", "QLabel"},
      {"label_videoFormat", "QLabel"},
      {"label_videoFPS", "QLabel"},
      {"label_videoWidth", "QLabel"},
      {"label_videoHeight", "QLabel"},
      {"horizontalWidget_collapse", "QWidget"},
      {"btn_collapsing", "QToolButton"},
      {"btn_expanding", "QToolButton"},
      {"sourceTable", "QtCustomTableWidget"},
      {"sourceList_2", "QComboBox"},
      {"label_videoFormat_2", "QLabel"},
      {"label_videoFPS_2", "QLabel"},
      {"label_videoWidth_2", "QLabel"},
      {"label_videoHeight_2", "QLabel"},
      {"benchmark_container", "QWidget"},
      {"btn_benchmark", "QToolButton"},
      {"vW1", "QWidget"},
      {"w10", "QLabel"},
      {"time_label", "QLabel"},
      {"timeList", "QComboBox"},
      {"widget", "QWidget"},
      {"waiting_spinner", "QProgressIndicator"},
      {"progress_viewer", "QRoundProgressBar"},
      {"test_container", "QWidget"},
      {"btn_test", "QToolButton"},
      {"CentralContainer", "QStackedWidget"},
      {"widReceiverCharts", "QWidget"},
      {"middleContainer", "QWidget"},
      {"infos", "QWidget"},
      {"btn_import1", "QToolButton"},
      {"L1", "QLabel"},
      {"L2", "QLabel"},
      {"btn_export1", "QToolButton"},
      {"toolButton", "QToolButton"},
      {"wid_info", "QWidget"},
      {"L3", "QLabel"},
      {"L4", "QLabel"},
      {"L5", "QLabel"},
      {"L6", "QLabel"},
      {"L7", "QLabel"},
      {"L8", "QLabel"},
      {"widStatusTable", "QWidget"},
      {"tblStatus", "QTableWidget"},
      {"fps", "QWidget"},
      {"fpsPlot", "CustomPlot"},
      {"dataflow", "QWidget"},
      {"dataPlot", "CustomPlot"},
      {"ping", "QWidget"},
      {"pingPlot", "CustomPlot"},
      {"multiInfoContainer", "QWidget"},
      {"detailTable", "QtCustomTableWidget"},
      {"widAnalysisCharts", "QWidget"},
      {"wid_info_analysis", "QWidget"},
      {"btn_import", "QToolButton"},
      {"lblAnalysisProgressStatus", "QLabel"},
      {"lblAnalysisProgressStatusValue", "QLabel"},
      {"btn_export", "QToolButton"},
      {"lblDataRateCaption", "QLabel"},
      {"lblDataRateValue", "QLabel"},
      {"lblLatencyCaption", "QLabel"},
      {"lblLatencyValue", "QLabel"},
      {"L5_2", "QLabel"},
      {"L6_2", "QLabel"},
      {"analysis_latency_flow", "QWidget"},
      {"analysis_latency_plot", "CustomPlot"},
      {"analysis_data_flow", "QWidget"},
      {"analysis_data_plot", "CustomPlot"},
      {"verticalWidget3", "QWidget"},
      {"widget_3", "QWidget"},
      {"tabs_2", "QWidget"},
      {"btn_dev", "QToolButton"},
      {"btn_system", "QToolButton"},
      {"btn_network", "QToolButton"},
      {"tabs_3", "QWidget"},
      {"dev_info", "QWidget"},
      {"sys_info", "QWidget"},
      {"net_info", "QWidget"},
      {"label_cpu_val", "QLabel"},
      {"label_cores_val", "QLabel"},
      {"label_logical_val", "QLabel"},
      {"label_instruction_val", "QLabel"},
      {"label_memory_val", "QLabel"},
      {"label_gpu_val", "QLabel"},
      {"label_system_val", "QLabel"},
      {"widSystemBuildVersion", "QWidget"},
      {"lblSystemBuildVersionValue", "QLabel"},
      {"label_gpu_driver", "QLabel"},
      {"label_gpu_driver_val", "QLabel"},
      {"label_display_val", "QLabel"},
      {"widSystemUptime", "QWidget"},
      {"lblUptimeValue", "QLabel"},
      {"cmbNetworkAdapters", "QComboBox"},
      {"widNetDescription", "QWidget"},
      {"lblNetDescriptionValue", "QLabel"},
      {"widNetLinkSpeed", "QWidget"},
      {"lblNetLinkSpeedValue", "QLabel"},
      {"widNetAutoConfiguration", "QWidget"},
      {"lblNetAutoConfigurationValue", "QLabel"},
      {"widNetDHCP", "QWidget"},
      {"lblNetDHCPValue", "QLabel"},
      {"widNetIPAddress", "QWidget"},
      {"lblNetIPAddressValue", "QLabel"},
      {"widNetSubnet", "QWidget"},
      {"lblNetSubnetValue", "QLabel"},
      {"widNetGateway", "QWidget"},
      {"lblNetGatewayValue", "QLabel"},
      {"widget_6", "QWidget"},
      {"trackContainer", "QWidget"},
      {"loadTrack", "CpuGpuTrack"},
      {"wid_preview", "QWidget"},
      {"wid_preview_active", "QWidget"},
      {"lblPreviewLabel", "QLabel"},
      {"cmbPreviewSources", "QComboBox"},
      {"widPreviewWrapper", "QWidget"},
      {"vidGlPreview", "VideoGlPreview"},
      {"lblDefaultImage", "QLabel"},
  };
  // The tag is the lookup key and not just a label: objectNames reads it back, so rewording a tag
  // changes which object is searched for.
  for (const auto& row : table)
    QTest::newRow(row[0]) << QString::fromLatin1(row[1]);
}

// Asks for exactly one match. A missing object gives 0 and a name used twice gives 2, and both
// fail. Uniqueness matters because the other slots use findChild, which returns a single match and
// would hide a duplicate.
void NDIWindowFormTest::objectNames() {
  QFETCH(QString, className);
  const QString name = QString::fromLatin1(QTest::currentDataTag());
  // The search is recursive and typed as QObject, because horizontalLayout is a layout and a
  // QWidget search would miss it.
  const QList<QObject*> found = window->findChildren<QObject*>(name);
  QCOMPARE(found.size(), 1);
  // A failed QCOMPARE returns from the slot, so first() has an element here. inherits() also
  // accepts base classes: a QWidget row passes for a QLabel too, while a QLabel row rejects a
  // plain QWidget. The failure message prints the class actually found.
  QVERIFY2(found.first()->inherits(className.toLatin1()), found.first()->metaObject()->className());
}

// Pairs of an outer widget and one that must lie somewhere inside it. The pairs are samples, one
// or a few per container, and do not describe the full tree.
void NDIWindowFormTest::containment_data() {
  QTest::addColumn<QString>("outer");
  QTest::addColumn<QString>("inner");
  const char* const table[][2] = {
      {"vW", "SourceContainer"},
      {"vW", "benchmark_container"},
      {"pageSingleContainer", "sourceList"},
      {"pageSingleContainer", "widReceiverCount"},
      {"pageSingleContainer", "label_videoHeight"},
      {"pageMultiContainer", "sourceTable"},
      {"pageAnalysis", "label_videoFormat_2"},
      {"vW1", "timeList"},
      {"widget", "progress_viewer"},
      {"test_container", "btn_test"},
      {"middleContainer", "fps"},
      {"infos", "wid_info"},
      {"fps", "fpsPlot"},
      {"dataflow", "dataPlot"},
      {"ping", "pingPlot"},
      {"widStatusTable", "tblStatus"},
      {"multiInfoContainer", "detailTable"},
      {"wid_info_analysis", "L5_2"},
      {"analysis_latency_flow", "analysis_latency_plot"},
      {"analysis_data_flow", "analysis_data_plot"},
      {"tabs_2", "btn_network"},
      {"tabs_3", "net_info"},
      {"net_info", "cmbNetworkAdapters"},
      {"sys_info", "widSystemUptime"},
      {"trackContainer", "loadTrack"},
      {"wid_preview_active", "cmbPreviewSources"},
      {"widPreviewWrapper", "vidGlPreview"},
      {"wid_preview", "lblDefaultImage"},
  };
  // The tag joins both names, as in "vW>SourceContainer", which keeps rows with the same outer
  // widget apart in the output.
  for (const auto& row : table)
    QTest::addRow("%s>%s", row[0], row[1]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

// Tests nesting through widget parents. Layouts do not count as steps, since a widget placed in a
// nested layout is parented to the widget that carries the outermost layout.
void NDIWindowFormTest::containment() {
  QFETCH(QString, outer);
  QFETCH(QString, inner);
  auto* outerWidget = window->findChild<QWidget*>(outer);
  auto* innerWidget = window->findChild<QWidget*>(inner);
  // findChild gives null for an unknown name, so both pointers are checked before the call below
  // uses them.
  QVERIFY(outerWidget && innerWidget);
  // True at any depth, so an extra wrapper widget between the two does not break a row, but moving
  // the inner widget to another container does.
  QVERIFY(outerWidget->isAncestorOf(innerWidget));
}

// Texts are matched character by character. The trailing spaces in "PROGRESS STATUS " and "PREVIEW
// " belong to the expected value, so trimming them on one side fails the row. An empty string
// states that the widget carries no text at this point.
void NDIWindowFormTest::staticTexts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  const char* const table[][2] = {
      {"lblSingle", "SINGLE"},
      {"lblMultiple", "MULTIPLE"},
      {"lblAnalysis", "ANALYSIS"},
      {"lblBenchMark", "BENCHMARK"},
      {"singleOption", ""},
      {"benchmarkOption", ""},
      {"receiverCount", "Receiver Count:"},
      {"label_info", "SOURCE INFO"},
      {"lblVideoFormat", "Video Format"},
      {"lblVideoFPS", "Video FPS"},
      {"lblVideoWidth", "Width"},
      {"lblVideoHeight", "Height"},
      {"label_videoFormat", ""},
      {"label_videoFPS", ""},
      {"btn_benchmark", "BENCHMARK"},
      {"w10", "TEST"},
      {"time_label", "Measurement Time(min.)"},
      {"btn_test", "TEST"},
      {"L1", "PROGRESS STATUS "},
      {"toolButton", "..."},
      {"L3", "Receive FPS"},
      {"L4", ""},
      {"L6", "Data Rate"},
      {"L7", "Frame Length"},
      {"L8", ""},
      {"lblAnalysisProgressStatus", "PROGRESS STATUS "},
      {"lblDataRateCaption", "Data Rate"},
      {"lblLatencyCaption", "Latency"},
      {"L6_2", "Data Rate"},
      {"btn_dev", "DEVICE"},
      {"btn_system", "SYSTEM"},
      {"btn_network", "NETWORK"},
      {"label_cpu", "CPU"},
      {"label_cores", "Cores"},
      {"label_logical", "Logical"},
      {"label_instruction", "Instruction"},
      {"label_gpu", "GPU"},
      {"label_system", "System"},
      {"lblSystemBuildVersion", "Build Version"},
      {"label_display", "Display"},
      {"lblUptime", "Uptime"},
      {"lblNetDescription", "Description"},
      {"lblNetLinkSpeed", "Link Speed"},
      {"lblNetAutoConfiguration", "AutoConfiguration"},
      {"lblNetAutoConfigurationValue", "Auto Configuration"},
      {"lblNetDHCP", "DHCP"},
      {"lblNetIPAddress", "IP Address"},
      {"lblNetSubnet", "Subnet"},
      {"lblNetGatewayValue", "Gateway"},
      {"lblPreviewLabel", "PREVIEW       "},
      {"lblDefaultImage", ""},
  };
  for (const auto& row : table)
    QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

// Serves labels, radio buttons and tool buttons alike by going through the Qt property system
// instead of casting to each class.
void NDIWindowFormTest::staticTexts() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  QObject* object = window->findChild<QObject*>(name);
  QVERIFY(object);
  // An object without a "text" property yields an invalid QVariant, which converts to an empty
  // string. A row expecting "" therefore passes for such an object too; the rows with real text
  // are the strict ones.
  QCOMPARE(object->property("text").toString(), text);
}

// Headers are listed in column order, and the length of a list also fixes the number of columns:
// 3, 4 and 7.
void NDIWindowFormTest::tableHeaders_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("headers");
  QTest::newRow("sourceTable") << "sourceTable" << QStringList{"", "No", "Source Name"};
  QTest::newRow("tblStatus") << "tblStatus"
                             << QStringList{"No", "Source Name", "Receive FPS", "Frame Length"};
  QTest::newRow("detailTable") << "detailTable"
                               << QStringList{"No", "Name", "IP", "Format", "FPS", "Width", "Height"};
}

void NDIWindowFormTest::tableHeaders() {
  QFETCH(QString, name);
  QFETCH(QStringList, headers);
  // A search for QTableWidget also finds subclasses, which is how sourceTable and detailTable,
  // listed as QtCustomTableWidget in objectNames_data, are reached.
  auto* table = window->findChild<QTableWidget*>(name);
  QVERIFY(table);
  // Compared before the loop, which runs over the expected headers and so would not notice a
  // surplus column.
  QCOMPARE(table->columnCount(), headers.size());
  for (int column = 0; column < headers.size(); ++column) {
    QTableWidgetItem* item = table->horizontalHeaderItem(column);
    // horizontalHeaderItem returns null for a header that was never set. That counts as an empty
    // text, so the blank first header of sourceTable matches whether the item is absent or merely
    // empty.
    QCOMPARE(item ? item->text() : QString(), headers[column]);
  }
}

// Full item lists, so both order and number matter. The cmbPreviewSources row expects NONE alone
// and holds only while nothing else has been added to that box.
void NDIWindowFormTest::comboItems_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("items");
  QTest::newRow("timeList") << "timeList"
                            << QStringList{"00:01:00", "00:02:00", "00:03:00", "00:04:00", "00:05:00"};
  QTest::newRow("threadCount") << "threadCount" << QStringList{"1", "2", "3", "4", "5", "6", "7", "8"};
  QTest::newRow("cmbPreviewSources") << "cmbPreviewSources" << QStringList{"NONE"};
}

void NDIWindowFormTest::comboItems() {
  QFETCH(QString, name);
  QFETCH(QStringList, items);
  auto* combo = window->findChild<QComboBox*>(name);
  QVERIFY(combo);
  QStringList actual;
  for (int i = 0; i < combo->count(); ++i)
    actual << combo->itemText(i);
  // Comparing whole lists lets Qt Test report the first differing index or a difference in length,
  // which a check per item would not do for a missing last item.
  QCOMPARE(actual, items);
}

void NDIWindowFormTest::sizes_data() {
  // -1: not fixed by the form.
  QTest::addColumn<QString>("name");
  // Width and height are judged separately. For btn_benchmark, {180, 30} and {any, 50} check the
  // minimum width 180, the minimum height 30 and the maximum height 50, and leave the maximum
  // width unchecked.
  QTest::addColumn<QSize>("minimum");
  QTest::addColumn<QSize>("maximum");
  // The two differ: any skips the comparison, while none asserts that the maximum is still Qt's
  // default, meaning no limit has been set. btn_test uses none for both dimensions.
  const int any = -1, none = QWIDGETSIZE_MAX;
  struct Row {
    const char* name;
    QSize minimum, maximum;
  };
  // A maximum of {0, 0} is a real expectation: the widget exists but is given no room, as with
  // toolButton.
  const Row table[] = {
      {"btn_refresh", {10, 10}, {18, 18}},         {"sourceList", {any, 24}, {any, any}},
      {"threadCount", {100, 24}, {any, any}},      {"btn_collapsing", {28, 28}, {28, 28}},
      {"btn_expanding", {28, 28}, {28, 28}},       {"btn_benchmark", {180, 30}, {any, 50}},
      {"widget", {any, 200}, {any, any}},          {"waiting_spinner", {50, 50}, {120, 120}},
      {"progress_viewer", {160, 160}, {180, 180}}, {"test_container", {any, 50}, {any, 50}},
      {"btn_test", {120, 30}, {none, none}},       {"infos", {any, any}, {any, 70}},
      {"widStatusTable", {any, 100}, {any, 120}},  {"toolButton", {any, any}, {0, 0}},
      {"widDataRate", {any, any}, {0, 0}},         {"wid_info_analysis", {any, any}, {any, 70}},
      {"widDataRate_2", {any, any}, {0, 0}},       {"tabs_2", {any, 45}, {any, 45}},
      {"vidGlPreview", {160, 120}, {any, any}},    {"lblDefaultImage", {160, 120}, {any, any}},
  };
  for (const Row& row : table)
    QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.minimum << row.maximum;
}

// Reads the explicit limits set on the widget, not its size hints, so a change of font or style
// does not affect the result.
void NDIWindowFormTest::sizes() {
  QFETCH(QString, name);
  QFETCH(QSize, minimum);
  QFETCH(QSize, maximum);
  auto* widget = window->findChild<QWidget*>(name);
  QVERIFY(widget);
  // The test is >= 0 and not > 0, so that a limit of 0 is still compared and only the -1 marker is
  // skipped.
  if (minimum.width() >= 0)
    QCOMPARE(widget->minimumWidth(), minimum.width());
  if (minimum.height() >= 0)
    QCOMPARE(widget->minimumHeight(), minimum.height());
  if (maximum.width() >= 0)
    QCOMPARE(widget->maximumWidth(), maximum.width());
  if (maximum.height() >= 0)
    QCOMPARE(widget->maximumHeight(), maximum.height());
}

void NDIWindowFormTest::layouts_data() {
  // Margins left, top, right, bottom (-1: the style's), spacing, stretch factors.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QList<int>>("margins");
  QTest::addColumn<int>("spacing");
  // An empty list means that stretch factors are not checked. {50, 50} for verticalWidget1 checks
  // its first two items.
  QTest::addColumn<QList<int>>("stretch");
  QTest::newRow("vW") << "vW" << QList<int>{30, 20, 30, 12} << 18 << QList<int>();
  // Values can be skipped one at a time: here left 70, top 20 and right 70 are compared, while the
  // bottom margin is left to the style.
  QTest::newRow("vW1") << "vW1" << QList<int>{70, 20, 70, -1} << 18 << QList<int>();
  QTest::newRow("verticalWidget1") << "verticalWidget1" << QList<int>{0, 0, 0, 0} << 15 << QList<int>{50, 50};
  QTest::newRow("widReceiverCharts") << "widReceiverCharts" << QList<int>{10, 20, 10, 10} << 12
                                     << QList<int>();
  QTest::newRow("middleContainer") << "middleContainer" << QList<int>{15, 0, 15, 15} << 15 << QList<int>();
  QTest::newRow("multiInfoContainer")
      << "multiInfoContainer" << QList<int>{15, -1, 15, 15} << -1 << QList<int>();
  QTest::newRow("widAnalysisCharts") << "widAnalysisCharts" << QList<int>{25, 20, 25, 25} << 12
                                     << QList<int>();
  QTest::newRow("verticalWidget3") << "verticalWidget3" << QList<int>{0, 0, 0, 0} << 15
                                   << QList<int>{1, 1, 1};
  QTest::newRow("tabs_2") << "tabs_2" << QList<int>{-1, -1, -1, -1} << 3 << QList<int>();
  QTest::newRow("widget_6") << "widget_6" << QList<int>{20, 20, 20, 20} << -1 << QList<int>();
  QTest::newRow("wid_preview") << "wid_preview" << QList<int>{20, 10, 20, 20} << 10 << QList<int>();
}

// Inspects the layout installed on the named widget, so a row names the widget and not the layout
// object.
void NDIWindowFormTest::layouts() {
  QFETCH(QString, name);
  QFETCH(QList<int>, margins);
  QFETCH(int, spacing);
  QFETCH(QList<int>, stretch);
  auto* widget = window->findChild<QWidget*>(name);
  QVERIFY(widget && widget->layout());
  // Spacing between items and stretch by index belong to box layouts. The cast accepts horizontal
  // and vertical ones and gives null for a grid or form layout, which then fails the row.
  auto* layout = qobject_cast<QBoxLayout*>(widget->layout());
  QVERIFY(layout);
  const QMargins m = layout->contentsMargins();
  // Must keep the order used in the rows: left, top, right, bottom.
  const int actual[] = {m.left(), m.top(), m.right(), m.bottom()};
  for (int i = 0; i < 4; ++i)
    if (margins[i] >= 0)
      QCOMPARE(actual[i], margins[i]);
  if (spacing >= 0)
    QCOMPARE(layout->spacing(), spacing);
  // Runs over the expected factors, so further items in the layout go unchecked. Too few items do
  // fail: stretch() returns -1 for an index out of range, so {1, 1, 1} against two items ends with
  // -1 compared to 1.
  for (int i = 0; i < stretch.size(); ++i)
    QCOMPARE(layout->stretch(i), stretch[i]);
}

// Gathers single properties that would not fill a table. The import and export buttons exist twice
// under different names, and both of a pair must carry the same tooltip.
void NDIWindowFormTest::tooltipsAndTables() {
  for (const char* name : {"btn_import", "btn_import1"})
    QCOMPARE(window->findChild<QWidget*>(name)->toolTip(), QStringLiteral("Import"));
  for (const char* name : {"btn_export", "btn_export1"})
    QCOMPARE(window->findChild<QWidget*>(name)->toolTip(), QStringLiteral("Export"));
  auto* status = window->findChild<QTableWidget*>("tblStatus");
  QCOMPARE(status->selectionMode(), QAbstractItemView::NoSelection);
  // With the horizontal bar switched off, columns wider than the view would be cut with no bar to
  // reach them, so the column widths have to follow the table's width.
  QCOMPARE(status->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(window->findChild<QTableWidget*>("sourceTable")->selectionMode(), QAbstractItemView::NoSelection);
}

// Checks the three columns of the main window and a few starting values.
void NDIWindowFormTest::columnsAndWindow() {
  QCOMPARE(window->windowTitle(), QStringLiteral("MainWindow"));
  // This slot is declared ahead of those that call show(), so the size is read before a window
  // manager can change it.
  QCOMPARE(window->size(), QSize(1752, 968));
  auto* layout = window->findChild<QHBoxLayout*>("horizontalLayout");
  QCOMPARE(layout->spacing(), 15);
  QCOMPARE(layout->count(), 3);
  // The factors add up to 100. Ignoring outer margins and minimum widths, 1752 less two gaps of 15
  // leaves 1722, shared as about 396, 930 and 396.
  QCOMPARE(layout->stretch(0), 23);
  QCOMPARE(layout->stretch(1), 54);
  QCOMPARE(layout->stretch(2), 23);
  // widget() is null for a spacer or a nested layout, so each column has to be a widget placed
  // directly in the layout, in this order from left to right.
  QCOMPARE(layout->itemAt(0)->widget()->objectName(), QStringLiteral("verticalWidget1"));
  QCOMPARE(layout->itemAt(1)->widget()->objectName(), QStringLiteral("CentralContainer"));
  QCOMPARE(layout->itemAt(2)->widget()->objectName(), QStringLiteral("verticalWidget3"));
  QVERIFY(window->findChild<QRadioButton*>("singleOption")->isChecked());
  // The NONE entry carries the number -1 as its data; an entry with no data would return an
  // invalid QVariant and fail.
  QCOMPARE(window->findChild<QComboBox*>("cmbPreviewSources")->itemData(0, Qt::UserRole), QVariant(-1));
}

void NDIWindowFormTest::panelColours_data() {
  // A point just inside the widget's top-left corner (past the rounded corner)
  // and the colour the style sheets paint there.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QColor>("colour");
  // Six panels share one background. For these the tag is the object name as well; the rows
  // further down use descriptive tags, which is why the name has its own column.
  for (const char* panel : {"vW", "vW1", "widReceiverCharts", "widget_6", "wid_preview", "tabs_3"})
    QTest::newRow(panel) << panel << QColor("#202020");
  // The chosen tab has the colour of the tabs_3 panel, so the two look joined, while an unchosen
  // tab is darker. DEVICE is the tab chosen at the start.
  QTest::newRow("active tab") << "btn_dev" << QColor("#202020");
  QTest::newRow("inactive tab") << "btn_system" << QColor("#1a1a1a");
  QTest::newRow("chart container") << "fps" << QColor("#151515");
  QTest::newRow("load chart container") << "trackContainer" << QColor("#151515");
  QTest::newRow("test button") << "btn_test" << QColor("#15cfbb");
}

// Samples one pixel of the rendered window, so it checks the result of all style sheets together
// and not the text of one.
void NDIWindowFormTest::panelColours() {
  QFETCH(QString, name);
  QFETCH(QColor, colour);
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  auto* widget = window->findChild<QWidget*>(name);
  // isVisible() needs the ancestors shown as well, so a row naming a widget on a hidden page fails
  // here instead of sampling whatever covers that spot.
  QVERIFY(widget && widget->isVisible());
  // The whole window is grabbed, not the widget alone, so a background painted by a parent shows
  // through as it does on screen.
  const QImage image = window->grab().toImage();
  // Buttons are rounded all round: sample the middle of their left edge.
  const QPoint inside = name == "btn_test" ? QPoint(20, widget->height() / 2) : QPoint(8, 8);
  // mapTo works in logical pixels and the image in device pixels. At a ratio of 2, a widget at
  // (100, 50) is sampled at (108, 58) times 2, which is (216, 116).
  const QPoint at = widget->mapTo(window, inside) * image.devicePixelRatio();
  // name() gives the #rrggbb form, so alpha is left out of the comparison and a failure prints
  // readable values.
  QCOMPARE(image.pixelColor(at).name(), colour.name());
}

// Looks for one pixel of the exact text colour in each title. Smoothed letter edges blend with the
// background, but a single fully covered pixel is enough to pass.
void NDIWindowFormTest::titlesAreTeal() {
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  for (const char* name : {"label_info", "w10", "L1", "lblPreviewLabel"}) {
    auto* label = window->findChild<QWidget*>(name);
    const QImage image = label->grab().toImage();
    bool teal = false;
    // Both loops test the flag, so the scan ends at the first match. The colour (21, 207, 187) is
    // #15cfbb in decimal, the one expected on btn_test.
    for (int y = 0; y < image.height() && !teal; ++y)
      for (int x = 0; x < image.width() && !teal; ++x)
        teal = image.pixelColor(x, y) == QColor(21, 207, 187);
    QVERIFY2(teal, name);
  }
}

void NDIWindowFormTest::startState() {
  // The first discovery runs from construction until its wait ends.
  auto* title = window->findChild<QLabel*>("label_source");
  // Checked before this slot waits for anything, because processing events could let the discovery
  // end and change the title.
  QCOMPARE(title->text(), QStringLiteral("FINDING SOURCES..."));
  window->show();
  QCOMPARE(window->findChild<QStackedWidget*>("SourceContainer")->currentIndex(), 0);
  QCOMPARE(window->findChild<QStackedWidget*>("CentralContainer")->currentIndex(), 0);
  QVERIFY(window->findChild<QWidget*>("dev_info")->isVisible());
  // isVisibleTo(window) asks whether the widget would show if the window did. Unlike a negated
  // isVisible(), it cannot pass merely because the window itself is not on screen.
  QVERIFY(!window->findChild<QWidget*>("sys_info")->isVisibleTo(window));
  QVERIFY(!window->findChild<QWidget*>("dataflow")->isVisibleTo(window));
  // The preview area starts with its placeholder: the wrapper around the video is hidden and
  // lblDefaultImage is shown instead.
  QVERIFY(!window->findChild<QWidget*>("widPreviewWrapper")->isVisibleTo(window));
  QVERIFY(window->findChild<QWidget*>("lblDefaultImage")->isVisible());
  QVERIFY(!window->findChild<QWidget*>("waiting_spinner")->isVisibleTo(window));
  QVERIFY(!window->findChild<QWidget*>("multiInfoContainer")->isVisibleTo(window));
  // The row appears later, so the check polls for up to 20 seconds while events run. isHidden()
  // reads the widget's own flag; isVisible() would stay false here, since the row lies in
  // sys_info, whose tab is not open.
  QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QWidget*>("widSystemUptime")->isHidden(), 20000);
  // Waiting for the new title also means that, when the test passes, the window is destroyed after
  // its first discovery has ended.
  QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("NDI SOURCES"), 30000);
}

// QTEST_MAIN supplies main() with the application object that widgets need. The .moc include after
// it is required because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(NDIWindowFormTest)
#include "ndiwindow_form_test.moc"
