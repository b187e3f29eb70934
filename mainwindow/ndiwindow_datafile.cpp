// Saving a test's charts to a data file and showing them again.
#include "ndiwindow.h"

void NDIWindow::exportData() {}

void NDIWindow::importData() {}
