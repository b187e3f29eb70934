// The machine's facts in the DEVICE, SYSTEM and NETWORK tabs.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"

void NDIWindow::loadNetworkAdapters() {}

void NDIWindow::showNetworkAdapter(int) {}

void NDIWindow::updateUptime() {
  ui->widSystemUptime->show();
}
