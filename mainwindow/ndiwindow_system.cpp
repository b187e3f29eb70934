// The machine's facts in the DEVICE, SYSTEM and NETWORK tabs.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"

#include "sysinfo/cpuinfo.h"
#include "sysinfo/machineinfo.h"
#include "sysinfo/sysinfotexts.h"

#include <QSysInfo>

// Reads the machine once and fills the labels; a later change shows only when this is called
// again.
void NDIWindow::showMachineFacts() {
  QString brand, instructions;
  int cores = 0, logical = 0;
  getCpuInfo(brand, cores, logical, instructions);
  const float memory = getTotalMemoryGB();
  QStringList adapters, modes;
  getDisplayInfo(adapters, modes);
  // Each adapter is named once, while modes keeps its repeats, so the lines of the two labels need
  // not match up: one adapter reported twice with two modes gives one line beside two.
  adapters.removeDuplicates();

  ui->label_cpu_val->setText(brand);
  ui->label_cores_val->setText(QStringLiteral("%1").arg(cores));
  ui->label_logical_val->setText(QStringLiteral("%1").arg(logical));
  ui->label_instruction_val->setText(instructions);
  ui->label_memory_val->setText(memoryText(memory));
  ui->label_gpu_val->setText(adapters.join(QLatin1Char('\n')));
  ui->label_system_val->setText(QSysInfo::prettyProductName());
  ui->label_display_val->setText(modes.join(QLatin1Char('\n')));
  // The driver row is given over to the host name: its value here, its caption in the next
  // statement.
  ui->label_gpu_driver_val->setText(QSysInfo::machineHostName());
  ui->label_gpu_driver->setText(SysinfoTexts::hostName());
}

void NDIWindow::showBuildVersion() {
  ui->widSystemBuildVersion->show();
  ui->lblSystemBuildVersionValue->setText(systemBuildNumber());
}

void NDIWindow::loadNetworkAdapters() {
  // Kept in the order the names are added below, so an index in the combo box is also the index
  // showNetworkAdapter() looks up.
  networkAdapters = getNetworkAdapters();
  ui->cmbNetworkAdapters->clear();
  for (const NetworkAdapterInfo& adapter : networkAdapters)
    ui->cmbNetworkAdapters->addItem(adapter.name);
  if (ui->cmbNetworkAdapters->count() > 0)
    ui->cmbNetworkAdapters->setCurrentIndex(0);
  else
    ui->btn_network->setEnabled(false);
}

void NDIWindow::showNetworkAdapter(int index) {
  // A combo box without a selection has index -1; the rows then stay as they were.
  if (index < 0 || index >= networkAdapters.size())
    return;
  const NetworkAdapterInfo& adapter = networkAdapters.at(index);
  // field refers to the text inside networkAdapters, so that list must not change while the table
  // is in use.
  const struct {
    QWidget* row;
    QLabel* value;
    const QString& field;
  } rows[] = {
      {ui->widNetDescription, ui->lblNetDescriptionValue, adapter.description},
      {ui->widNetLinkSpeed, ui->lblNetLinkSpeedValue, adapter.linkSpeed},
      {ui->widNetAutoConfiguration, ui->lblNetAutoConfigurationValue, adapter.autoConfiguration},
      {ui->widNetDHCP, ui->lblNetDHCPValue, adapter.dhcp},
      {ui->widNetIPAddress, ui->lblNetIPAddressValue, adapter.ipAddress},
      {ui->widNetSubnet, ui->lblNetSubnetValue, adapter.subnetMask},
      {ui->widNetGateway, ui->lblNetGatewayValue, adapter.defaultGateway},
  };
  for (const auto& row : rows) {
    row.row->setVisible(!row.field.isEmpty());
    row.value->setText(row.field);
  }
}

void NDIWindow::updateUptime() {
  ui->widSystemUptime->show();
  ui->lblUptimeValue->setText(uptimeText(millisecondsSinceBoot()));
}
