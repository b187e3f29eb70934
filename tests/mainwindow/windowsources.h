// Deliveries for window tests: a finder of the test's own sees the real
// tavo-source processes, and deliver() hands the window an array of chosen
// sources, in a chosen order, owned by the test (so that a test can also
// spoil it afterwards, as the finder's next search would).
#pragma once

#include "mainwindow/ndiwindow.h"
#include "tavo_ndi.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QStringList>
#include <QVector>
#include <QtTest>

class WindowSources {
public:
  WindowSources() { NDIlib_initialize(); }
  // The finder stays: the runtime may still hold what it handed out.

  // Waits (generously) until every name is discovered; false otherwise.
  bool waitFor(const QStringList& names) {
    if (!finder)
      finder = NDIlib_find_create_v2(nullptr);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
      NDIlib_find_wait_for_sources(finder, 500);
      uint32_t count = 0;
      const NDIlib_source_t* found = NDIlib_find_get_current_sources(finder, &count);
      for (uint32_t i = 0; found && i < count; ++i)
        urls.insert(QString::fromUtf8(found[i].p_ndi_name), QByteArray(found[i].p_url_address));
      bool all = true;
      for (const QString& name : names)
        all = all && urls.contains(name);
      if (all)
        return true;
    }
    qWarning() << "wanted" << names << "but discovered only" << urls.keys();
    return false;
  }

  QByteArray url(const QString& name) const { return urls.value(name); }

  // An array of the named sources (a name not discovered gets no address),
  // in this order; valid until the next call.
  const NDIlib_source_t* array(const QStringList& names) {
    texts.clear();
    entries.clear();
    for (const QString& name : names) {
      texts.append(name.toUtf8());
      texts.append(urls.value(name));
    }
    for (int i = 0; i < names.size(); ++i) {
      NDIlib_source_t entry;
      entry.p_ndi_name = texts[2 * i].data();
      entry.p_url_address = texts[2 * i + 1].isEmpty() ? nullptr : texts[2 * i + 1].data();
      entries.append(entry);
    }
    // A valid pointer with count 0 is how the finder says "the list is empty".
    static const NDIlib_source_t none;
    return entries.isEmpty() ? &none : entries.constData();
  }

  void deliver(NDIWindow* window, const QStringList& names) {
    window->getNDISource(array(names), names.size());
  }

  // Overwrites every text of the last array in place, as a new search would.
  // (data() above made each text a buffer of its own.)
  void spoil() {
    for (QByteArray& text : texts)
      text.fill('#');
  }

private:
  NDIlib_find_instance_t finder = nullptr;
  QHash<QString, QByteArray> urls;
  QVector<QByteArray> texts;
  QVector<NDIlib_source_t> entries;
};

// The window's first search has ended (its title reads "NDI SOURCES" again).
inline bool searchEnded(NDIWindow* window) {
  return window->findChild<QLabel*>("label_source")->text() == QStringLiteral("NDI SOURCES");
}
