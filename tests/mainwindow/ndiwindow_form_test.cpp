// The window's form: names, texts, items and where the widgets sit.
#include "ndiwindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

class NDIWindowFormTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { window = new NDIWindow; }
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
  void columnsAndWindow();
  void startState();

private:
  NDIWindow* window = nullptr;
};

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
  for (const auto& row : table)
    QTest::newRow(row[0]) << QString::fromLatin1(row[1]);
}

void NDIWindowFormTest::objectNames() {
  QFETCH(QString, className);
  const QString name = QString::fromLatin1(QTest::currentDataTag());
  const QList<QObject*> found = window->findChildren<QObject*>(name);
  QCOMPARE(found.size(), 1);
  QVERIFY2(found.first()->inherits(className.toLatin1()), found.first()->metaObject()->className());
}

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
  for (const auto& row : table)
    QTest::addRow("%s>%s", row[0], row[1]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void NDIWindowFormTest::containment() {
  QFETCH(QString, outer);
  QFETCH(QString, inner);
  auto* outerWidget = window->findChild<QWidget*>(outer);
  auto* innerWidget = window->findChild<QWidget*>(inner);
  QVERIFY(outerWidget && innerWidget);
  QVERIFY(outerWidget->isAncestorOf(innerWidget));
}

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
      {"label_cpu_val", "CPU"},
      {"label_cores", "Cores"},
      {"label_logical", "Logical"},
      {"label_instruction", "Instruction"},
      {"label_memory_val", "Memory"},
      {"label_gpu", "GPU"},
      {"label_system", "System"},
      {"lblSystemBuildVersion", "Build Version"},
      {"lblSystemBuildVersionValue", "Build Version"},
      {"label_gpu_driver", "GPU Driver"},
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

void NDIWindowFormTest::staticTexts() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  QObject* object = window->findChild<QObject*>(name);
  QVERIFY(object);
  QCOMPARE(object->property("text").toString(), text);
}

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
  auto* table = window->findChild<QTableWidget*>(name);
  QVERIFY(table);
  QCOMPARE(table->columnCount(), headers.size());
  for (int column = 0; column < headers.size(); ++column) {
    QTableWidgetItem* item = table->horizontalHeaderItem(column);
    QCOMPARE(item ? item->text() : QString(), headers[column]);
  }
}

void NDIWindowFormTest::comboItems_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("items");
  QTest::newRow("timeList") << "timeList"
                            << QStringList{"00:01:00", "00:02:00", "00:03:00", "00:04:00", "00:05:00"};
  QTest::newRow("threadCount") << "threadCount" << QStringList{"1", "2", "3", "4", "5", "6", "7", "8"};
  QTest::newRow("cmbPreviewSources") << "cmbPreviewSources" << QStringList{"NONE"};
  QTest::newRow("cmbNetworkAdapters") << "cmbNetworkAdapters" << QStringList{"NONE"};
}

void NDIWindowFormTest::comboItems() {
  QFETCH(QString, name);
  QFETCH(QStringList, items);
  auto* combo = window->findChild<QComboBox*>(name);
  QVERIFY(combo);
  QStringList actual;
  for (int i = 0; i < combo->count(); ++i)
    actual << combo->itemText(i);
  QCOMPARE(actual, items);
}

void NDIWindowFormTest::columnsAndWindow() {
  QCOMPARE(window->windowTitle(), QStringLiteral("MainWindow"));
  QCOMPARE(window->size(), QSize(1752, 968));
  auto* layout = window->findChild<QHBoxLayout*>("horizontalLayout");
  QCOMPARE(layout->spacing(), 15);
  QCOMPARE(layout->count(), 3);
  QCOMPARE(layout->stretch(0), 23);
  QCOMPARE(layout->stretch(1), 54);
  QCOMPARE(layout->stretch(2), 23);
  QCOMPARE(layout->itemAt(0)->widget()->objectName(), QStringLiteral("verticalWidget1"));
  QCOMPARE(layout->itemAt(1)->widget()->objectName(), QStringLiteral("CentralContainer"));
  QCOMPARE(layout->itemAt(2)->widget()->objectName(), QStringLiteral("verticalWidget3"));
  QVERIFY(window->findChild<QRadioButton*>("singleOption")->isChecked());
  QCOMPARE(window->findChild<QComboBox*>("cmbPreviewSources")->itemData(0, Qt::UserRole), QVariant(-1));
}

void NDIWindowFormTest::startState() {
  // The first discovery runs from construction until its wait ends.
  auto* title = window->findChild<QLabel*>("label_source");
  QCOMPARE(title->text(), QStringLiteral("FINDING SOURCES..."));
  window->show();
  QCOMPARE(window->findChild<QStackedWidget*>("SourceContainer")->currentIndex(), 0);
  QCOMPARE(window->findChild<QStackedWidget*>("CentralContainer")->currentIndex(), 0);
  QVERIFY(window->findChild<QWidget*>("dev_info")->isVisible());
  QVERIFY(!window->findChild<QWidget*>("sys_info")->isVisibleTo(window));
  QVERIFY(!window->findChild<QWidget*>("dataflow")->isVisibleTo(window));
  QVERIFY(!window->findChild<QWidget*>("widPreviewWrapper")->isVisibleTo(window));
  QVERIFY(window->findChild<QWidget*>("lblDefaultImage")->isVisible());
  QVERIFY(!window->findChild<QWidget*>("waiting_spinner")->isVisibleTo(window));
  QVERIFY(!window->findChild<QWidget*>("multiInfoContainer")->isVisibleTo(window));
  QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QWidget*>("widSystemUptime")->isHidden(), 20000);
  QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("NDI SOURCES"), 30000);
}

QTEST_MAIN(NDIWindowFormTest)
#include "ndiwindow_form_test.moc"
