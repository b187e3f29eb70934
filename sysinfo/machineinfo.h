#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Installed memory in GiB, rounded half up to one decimal place.
float getTotalMemoryGB();
float memoryGB(uint64_t bytes);
// "%1G": 15.9 -> "15.9G", 16.0 -> "16G".
QString memoryText(float gigabytes);

// Appends the graphics adapters' names and one mode text per screen.
void getDisplayInfo(QStringList& adapters, QStringList& modes);
// "1920x1080 (32bit) 60 Hz".
QString displayModeText(int width, int height, int bitsPerPixel, int hertz);
// PCI display devices by name, or, when there is none (as in a virtual
// machine), the OpenGL renderer's name. Needs the GUI thread.
QStringList graphicsAdapterNames();

// Milliseconds since the machine started, suspended time included.
int64_t millisecondsSinceBoot();
// "days : hours : minutes : seconds", no zero padding.
QString uptimeText(int64_t milliseconds);

// The system's build number; on Linux the kernel release.
QString systemBuildNumber();
