#include "widgets/custommessagebox.h"
#include "widgets/framelesswindow.h"
#include "widgets/windowsystem.h"

#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

// Runs on a bare X server (Xvfb): no compositor and no window manager until
// the test itself plays their part.
class TestCompositorProbe : public QObject {
  Q_OBJECT

private slots:
  void opaqueWithoutCompositor();
  void followsSelectionOwner();
  void windowManagerCheck();
};

void TestCompositorProbe::opaqueWithoutCompositor() {
  QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
  QVERIFY(!windowSystemComposites());

  FramelessWindow frame;
  QVERIFY(!frame.testAttribute(Qt::WA_TranslucentBackground));
  QVERIFY(frame.autoFillBackground());

  // The message box is clipped to its rounded outline instead.
  CustomMessageBox box(nullptr);
  QVERIFY(!box.testAttribute(Qt::WA_TranslucentBackground));
  box.resize(649, 289);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box, 30000));
  const QRegion mask = box.mask();
  QVERIFY(!mask.contains(QPoint(0, 0)));
  QVERIFY(!mask.contains(QPoint(box.width() - 1, box.height() - 1)));
  QVERIFY(mask.contains(QPoint(5, 0)));
  QVERIFY(mask.contains(QPoint(box.width() / 2, box.height() / 2)));
}

void TestCompositorProbe::followsSelectionOwner() {
  QVERIFY(!x11CompositorRunning());

  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  QVERIFY(c && !xcb_connection_has_error(c));
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i)
    xcb_screen_next(&it);
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
  QVERIFY(atom);
  xcb_set_selection_owner(c, window, atom->atom, XCB_CURRENT_TIME);
  // A round trip, so that the server has the new owner before the probe asks.
  std::free(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));

  QVERIFY(x11CompositorRunning());

  xcb_destroy_window(c, window); // the selection goes with its owner
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  QVERIFY(!x11CompositorRunning());
  std::free(atom);
  xcb_disconnect(c);
}

void TestCompositorProbe::windowManagerCheck() {
  QVERIFY(!x11WindowManagerRunning());

  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  QVERIFY(c && !xcb_connection_has_error(c));
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i)
    xcb_screen_next(&it);
  const xcb_window_t root = it.data->root;
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const char name[] = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  QVERIFY(atom);
  auto sync = [c] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };

  // The property naming a live window: a window manager.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &window);
  sync();
  QVERIFY(x11WindowManagerRunning());

  // A stale property left by a window manager that has gone.
  xcb_destroy_window(c, window);
  sync();
  QVERIFY(!x11WindowManagerRunning());

  xcb_delete_property(c, root, atom->atom);
  sync();
  QVERIFY(!x11WindowManagerRunning());
  std::free(atom);
  xcb_disconnect(c);
}

QTEST_MAIN(TestCompositorProbe)
#include "x11_compositorprobe.moc"
