/*
 * Answers questions about window handling from the Qt platform name, asking the X server only on
 * xcb. Those probe results are kept in function statics, so each probe runs once and later changes
 * on the display go unnoticed.
 */
#include "windowsystem.h"

#include <QGuiApplication>

bool windowSystemMovesWindows() {
  // The prefix test also accepts variants such as "wayland-egl".
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool windowSystemComposites() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("xcb")) {
    static const bool composited = x11CompositorRunning();
    return composited;
  }
  // Wayland always composites; offscreen and the others paint into images.
  return true;
}

bool windowSystemMaximises() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    static const bool managed = x11WindowManagerRunning();
    return managed;
  }
  return true;
}

bool windowSystemPlacesMaximised() {
  return QGuiApplication::platformName() == QLatin1String("xcb") && windowSystemMaximises();
}
