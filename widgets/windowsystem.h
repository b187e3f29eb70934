#pragma once

// What the window system lets the frame do. Decided at run time from the
// platform plug-in in use (xcb, wayland, offscreen, ...).

// True when the frame must ask the window system to move or resize it
// (Wayland), false when it may place itself (X11 and the others).
bool windowSystemMovesWindows();

// True when a translucent top-level background is blended by the window
// system. On X11 that needs a running compositor; without one the frame
// stays opaque.
bool windowSystemComposites();

// False only on an X11 display without a window manager (a bare Xvfb, a
// kiosk session): nobody then honours "maximised", so the frame sizes itself.
bool windowSystemMaximises();

// True when a window manager places maximised windows itself (X11 with a
// window manager): a maximised frame then sits in the work area's corner
// however it asks to be placed, so a frame capped below the screen's size
// stays unmaximised for the window system and places itself.
bool windowSystemPlacesMaximised();

// The X11 probes behind them. The first asks the X server named by
// DISPLAY whether a compositing manager owns _NET_WM_CM_S<screen>. False when
// there is no display or the program was built without the X11 client library.
bool x11CompositorRunning();
// True when a window manager names its check window in _NET_SUPPORTING_WM_CHECK.
bool x11WindowManagerRunning();
