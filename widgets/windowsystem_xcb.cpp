#include "windowsystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

// A compositing manager owns the selection _NET_WM_CM_S<screen>. Asked over a
// connection of our own, so nothing of the toolkit's private interface is needed.
bool x11CompositorRunning() {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  if (!c || xcb_connection_has_error(c)) {
    if (c)
      xcb_disconnect(c);
    return false;
  }
  char name[32];
  std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", screen);
  bool owned = false;
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (atom) {
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    if (owner) {
      owned = owner->owner != XCB_NONE;
      std::free(owner);
    }
    std::free(atom);
  }
  xcb_disconnect(c);
  return owned;
}
