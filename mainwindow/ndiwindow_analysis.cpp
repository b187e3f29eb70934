// Analysis mode: samples from the analysis tool.
#include "ndiwindow.h"

void NDIWindow::gotVideoDataRate(QTime, double) {}

void NDIWindow::gotVideoSize(QTime, double, double, double) {}

void NDIWindow::finishAnalysis() {}
