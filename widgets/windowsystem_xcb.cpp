/*
 * Finds out whether a compositor and a window manager are running on the X display. Each probe
 * opens a short-lived connection, sends its requests and waits for each reply; a failed connection
 * or a missing reply counts as "not running". Small owning types release replies and the
 * connection on every return path.
 */
#include "windowsystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

// Both probes ask the X server over a connection of their own, so nothing of
// the toolkit's private interface is needed.
namespace {

// Owns a reply that xcb allocated with malloc, hence free(). Copying is disabled because two
// owners would free it twice. The pointer is null when the request failed, so test it before using
// the arrow.
template <typename T> struct Reply {
  T* p;
  explicit Reply(T* reply)
      : p(reply) {}
  ~Reply() { std::free(p); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

struct Display {
  xcb_connection_t* c = nullptr;
  int screenNumber = 0;
  Display() {
    c = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() reports failure through an error state, and even a failed connection has to be
    // disconnected. Afterwards a null c means no display, which callers check before using atom()
    // or root().
    if (c && xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      c = nullptr;
    }
  }
  ~Display() {
    if (c)
      xcb_disconnect(c);
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  xcb_atom_t atom(const char* name) const {
    // The 0 asks the server to create a missing atom, so XCB_ATOM_NONE here means the request
    // failed.
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  }
  xcb_window_t root() const {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Screens are reached by stepping through the list; running out yields XCB_WINDOW_NONE.
    for (int i = 0; i < screenNumber && it.rem; ++i)
      xcb_screen_next(&it);
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
  }
};

} // namespace

// A compositing manager owns the selection _NET_WM_CM_S<screen>.
bool x11CompositorRunning() {
  Display d;
  if (!d.c)
    return false;
  char name[32];
  std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", d.screenNumber);
  const xcb_atom_t selection = d.atom(name);
  if (selection == XCB_ATOM_NONE)
    return false;
  Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(d.c, xcb_get_selection_owner(d.c, selection), nullptr));
  return owner && owner->owner != XCB_WINDOW_NONE;
}

// A window manager names a live window of its own in the root window's
// _NET_SUPPORTING_WM_CHECK property.
bool x11WindowManagerRunning() {
  Display d;
  if (!d.c)
    return false;
  const xcb_atom_t check = d.atom("_NET_SUPPORTING_WM_CHECK");
  const xcb_window_t root = d.root();
  if (check == XCB_ATOM_NONE || root == XCB_WINDOW_NONE)
    return false;
  // The length of 1 counts 32-bit units, so a full answer holds the four bytes checked below.
  Reply<xcb_get_property_reply_t> prop(
      xcb_get_property_reply(d.c, xcb_get_property(d.c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
  if (!prop || prop->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(prop.p) < 4)
    return false;
  const xcb_window_t wm = *static_cast<xcb_window_t*>(xcb_get_property_value(prop.p));
  // The property can outlive the window manager that set it. Asking for the window's attributes
  // gives no reply if that window is gone.
  Reply<xcb_get_window_attributes_reply_t> attrs(
      xcb_get_window_attributes_reply(d.c, xcb_get_window_attributes(d.c, wm), nullptr));
  return static_cast<bool>(attrs);
}
