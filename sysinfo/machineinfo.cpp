/*
 * Collects facts about the machine and formats them for display. Raw values come from the platform
 * layer, Qt's screens and, as a fallback, an OpenGL context; the wording comes from the
 * SysinfoTexts templates. The formatting functions take plain numbers, so they work without
 * querying the machine.
 */
#include "machineinfo.h"
#include "platform.h"
#include "sysinfotexts.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>

#include <cmath>

float memoryGB(uint64_t bytes) {
  // Scaling by ten before rounding keeps one decimal: 15.87 GiB becomes 158.7, then 159, then
  // 15.9.
  const float x = static_cast<float>(bytes) / 1024.0f / 1024.0f / 1024.0f * 10.0f;
  return std::floor(x + 0.5f) / 10.0f;
}

float getTotalMemoryGB() {
  return memoryGB(platform::totalMemoryBytes());
}

QString memoryText(float gigabytes) {
  // Format 'g' drops trailing zeros, and six digits hide the float's error, so 15.9 does not print
  // as 15.8999996.
  return SysinfoTexts::memory().arg(static_cast<double>(gigabytes), 0, 'g', 6);
}

QString displayModeText(int width, int height, int bitsPerPixel, int hertz) {
  return SysinfoTexts::displayMode().arg(width).arg(height).arg(bitsPerPixel).arg(hertz);
}

namespace {

QString openGLRenderer() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
    return QString();
  // The string belongs to the OpenGL context, so it is copied into a QString before the context is
  // released.
  const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  const QString name = renderer ? QString::fromUtf8(renderer) : QString();
  context.doneCurrent();
  return name;
}

} // namespace

QStringList graphicsAdapterNames() {
  QStringList names = platform::graphicsAdapters();
  // The OpenGL context is created only when the platform lists no adapter.
  if (names.isEmpty()) {
    const QString renderer = openGLRenderer();
    if (!renderer.isEmpty())
      names.append(renderer);
  }
  return names;
}

void getDisplayInfo(QStringList& adapters, QStringList& modes) {
  adapters.append(graphicsAdapterNames());
  for (const QScreen* screen : QGuiApplication::screens()) {
    // The toolkit measures screens in device-independent pixels.
    const QSize size = screen->geometry().size() * screen->devicePixelRatio();
    // A 1280x720 geometry at ratio 1.5 is reported as 1920x1080, and a 59.94 Hz rate rounds to 60.
    modes.append(displayModeText(size.width(), size.height(), screen->depth(),
                                 static_cast<int>(std::lround(screen->refreshRate()))));
  }
}

int64_t millisecondsSinceBoot() {
  return platform::millisecondsSinceBoot();
}

QString uptimeText(int64_t t) {
  // The totals are truncated, and each field subtracts the larger units: 93784000 ms is 1563
  // minutes, 26 hours and 1 day, giving 1, 2, 3 and 4 seconds.
  const int64_t totalMinutes = t / 60000;
  const int64_t totalHours = totalMinutes / 60;
  const int64_t days = totalHours / 24;
  return SysinfoTexts::uptime()
      .arg(days)
      .arg(totalHours - 24 * days)
      .arg(totalMinutes - 60 * totalHours)
      .arg((t / 1000) % 60);
}

QString systemBuildNumber() {
  return platform::buildNumber();
}
