// The DEVICE, SYSTEM and NETWORK tabs show this machine's facts.
//   ndiwindow_system_test adapters   in netns-adapters.sh's namespace (va, vb)
//   ndiwindow_system_test none       in a namespace with only loopback
#include "mainwindow/ndiwindow.h"
#include "ui_ndiwindow.h"

#include "charts/cpugputrack.h"
#include "sysinfo/cpuinfo.h"
#include "sysinfo/machineinfo.h"
#include "windowchildren.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSysInfo>
#include <QToolButton>
#include <QtTest>

#include <net/if.h>

namespace {
// Set by main from the first argument before any test runs, and left true when no mode is given.
// networkRows and noAdapters skip on opposite values, so a single process checks just one of the
// two cases.
bool expectAdapters = true;
}

// All tests share one window, and QtTest runs the slots in declaration order. State left by one
// test carries into the next, so closesAfterTheSamplerEnded has to stay last.
class NDIWindowSystemTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { window = new NDIWindow; }
  void cleanupTestCase() { delete window; }

  void formPlaceholders();
  void deviceAndSystemRows();
  void uptimeRow();
  void networkRows_data();
  void networkRows();
  void noAdapters();
  void closesAfterTheSamplerEnded();

private:
  template <typename T = QWidget> T* w(const char* name) { return namedChild<T>(window, name); }
  QString text(const char* name) { return w<QLabel>(name)->text(); }

  NDIWindow* window = nullptr;
};

// Sets the form up on a plain QMainWindow, without NDIWindow's code, so these texts are the
// designer file's own. That gives the later tests their meaning: a value differing from its
// placeholder must have been written by the window.
void NDIWindowSystemTest::formPlaceholders() {
  // What the form holds before the window fills it in.
  QMainWindow bare;
  Ui::NDIWindow form;
  form.setupUi(&bare);
  QCOMPARE(form.label_cpu_val->text(), QString("CPU"));
  QCOMPARE(form.label_memory_val->text(), QString("Memory"));
  QCOMPARE(form.lblSystemBuildVersionValue->text(), QString("Build Version"));
  QCOMPARE(form.label_gpu_driver->text(), QString("GPU Driver"));
  QCOMPARE(form.cmbNetworkAdapters->count(), 1);
  QCOMPARE(form.cmbNetworkAdapters->itemText(0), QString("NONE"));
}

void NDIWindowSystemTest::deviceAndSystemRows() {
  QString brand, instructions;
  int cores = 0, logical = 0;
  // The expected values are read from the machine at run time, so the test holds on any hardware.
  // It proves that the labels agree with these functions, not that the functions are right.
  getCpuInfo(brand, cores, logical, instructions);
  QCOMPARE(text("label_cpu_val"), brand);
  QCOMPARE(text("label_cores_val"), QString::number(cores));
  QCOMPARE(text("label_logical_val"), QString::number(logical));
  QCOMPARE(text("label_instruction_val"), instructions);
  QCOMPARE(text("label_memory_val"), memoryText(getTotalMemoryGB()));
  QVERIFY(text("label_memory_val").endsWith('G'));

  QStringList adapters, modes;
  getDisplayInfo(adapters, modes);
  // Two identical graphics adapters share one line, while modes keep their duplicates: two screens
  // in the same mode give two lines.
  adapters.removeDuplicates();
  QCOMPARE(text("label_gpu_val"), adapters.join('\n'));
  QCOMPARE(text("label_display_val"), modes.join('\n'));
  QCOMPARE(text("label_system_val"), QSysInfo::prettyProductName());
  // isHidden() rather than !isVisible(): this test never shows the window, and children of an
  // unshown window count as not visible even when nobody hid them.
  QVERIFY(!w("widSystemBuildVersion")->isHidden());
  QCOMPARE(text("lblSystemBuildVersionValue"), systemBuildNumber());
  QCOMPARE(text("lblSystemBuildVersionValue"), QSysInfo::kernelVersion());
  QCOMPARE(text("label_gpu_driver"), QString("Host Name"));
  QCOMPARE(text("label_gpu_driver_val"), QSysInfo::machineHostName());
}

void NDIWindowSystemTest::uptimeRow() {
  // The row may still be hidden at first; the macro keeps the event loop turning while it waits,
  // so the window's timers can fire.
  QTRY_VERIFY_WITH_TIMEOUT(!w("widSystemUptime")->isHidden(), 20000);
  const QRegularExpression form("^\\d+ : \\d+ : \\d+ : \\d+$");
  QVERIFY2(form.match(text("lblUptimeValue")).hasMatch(), qPrintable(text("lblUptimeValue")));
  // The row follows the clock: it shows the time since boot within a tick.
  QTRY_VERIFY_WITH_TIMEOUT(text("lblUptimeValue") == uptimeText(millisecondsSinceBoot()), 20000);
}

void NDIWindowSystemTest::networkRows_data() {
  QTest::addColumn<QString>("adapter");
  QTest::addColumn<QStringList>("values"); // in row order; empty = hidden
  QTest::newRow("va") << "va" << QStringList{"veth",     "10000/10000Mbps", "Disabled", "Disabled",
                                             "10.9.0.2", "255.255.255.0",   "10.9.0.1"};
  QTest::newRow("vb: no gateway") << "vb" << QStringList{"veth",     "10000/10000Mbps", "Enabled", "Disabled",
                                                         "10.9.0.1", "255.255.255.0",   ""};
}

void NDIWindowSystemTest::networkRows() {
  if (!expectAdapters)
    QSKIP("no adapters in this namespace");
  QFETCH(QString, adapter);
  QFETCH(QStringList, values);
  auto* combo = w<QComboBox>("cmbNetworkAdapters");
  // Interface order.
  const bool vaFirst = if_nametoindex("va") < if_nametoindex("vb");
  QCOMPARE(combo->count(), 2);
  QCOMPARE(combo->itemText(0), QString(vaFirst ? "va" : "vb"));
  QCOMPARE(combo->itemText(1), QString(vaFirst ? "vb" : "va"));
  QVERIFY(w("btn_network")->isEnabled());

  w<QToolButton>("btn_network")->click();
  // Looked up by name because the order varies. The labels are compared right after this without
  // waiting, so the window has to fill them in synchronously.
  combo->setCurrentIndex(combo->findText(adapter));
  const char* const rows[][2] = {
      {"widNetDescription", "lblNetDescriptionValue"},
      {"widNetLinkSpeed", "lblNetLinkSpeedValue"},
      {"widNetAutoConfiguration", "lblNetAutoConfigurationValue"},
      {"widNetDHCP", "lblNetDHCPValue"},
      {"widNetIPAddress", "lblNetIPAddressValue"},
      {"widNetSubnet", "lblNetSubnetValue"},
      {"widNetGateway", "lblNetGatewayValue"},
  };
  for (int i = 0; i < 7; ++i) {
    QCOMPARE(text(rows[i][1]), values[i]);
    QCOMPARE(w(rows[i][0])->isHidden(), values[i].isEmpty());
  }
}

void NDIWindowSystemTest::noAdapters() {
  if (expectAdapters)
    QSKIP("this namespace has adapters");
  // The form starts with one NONE entry, so zero means the window removed it and did not list
  // loopback.
  QCOMPARE(w<QComboBox>("cmbNetworkAdapters")->count(), 0);
  QVERIFY(!w("btn_network")->isEnabled());
}

void NDIWindowSystemTest::closesAfterTheSamplerEnded() {
  // Last: the window is closed after it.
  auto* chart = w<CpuGpuTrack>("loadTrack");
  QSignalSpy samplerEnded(chart, &CpuGpuTrack::finished);
  // -1 means not closed yet, 0 would mean closed before the sampler finished, and 1 is the
  // required order.
  int endedWhenClosed = -1;
  // Queued: when the sampler's end is the last thing the window waited for,
  // closeWindow comes from inside that very signal, before the spy (connected
  // after the window) has counted it.
  connect(
      window, &NDIWindow::closeWindow, this, [&] { endedWhenClosed = samplerEnded.count(); },
      Qt::QueuedConnection);
  window->requestClose();
  QTRY_VERIFY_WITH_TIMEOUT(endedWhenClosed >= 0, 60000);
  QCOMPARE(endedWhenClosed, 1);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments();
  if (args.size() > 1 && (args[1] == "adapters" || args[1] == "none")) {
    expectAdapters = args[1] == "adapters";
    // QtTest would take the leftover mode word for the name of a test function and fail; the
    // remaining arguments still reach it.
    args.removeAt(1);
  }
  NDIWindowSystemTest test;
  return QTest::qExec(&test, args);
}

#include "ndiwindow_system_test.moc"
