// A small filesystem for tests of a full disk: a tmpfs of a few pages mounted
// at a folder, in the test's own mount namespace (tests/run-isolated.sh gives
// one), filled to leave a chosen number of pages free.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
public:
  static constexpr qint64 Page = 4096;

  ~SmallDisk() { unmount(); }

  // Mounts a tmpfs of `pages` pages at path (made when missing); false when
  // the system refuses (no mount namespace of our own).
  bool mount(const QString& path, int pages) {
    QDir().mkpath(path);
    const QByteArray options = "size=" + QByteArray::number(pages * Page);
    if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) != 0)
      return false;
    where = path;
    return true;
  }

  // Fills the filesystem, then gives `pages` pages back.
  bool leaveFree(int pages) {
    if (!fill())
      return false;
    QFile filler(where + "/.filler");
    return filler.resize(qMax<qint64>(0, filler.size() - pages * Page));
  }

  // Writes until nothing more fits.
  bool fill() {
    QFile filler(where + "/.filler");
    if (!filler.open(QIODevice::Append | QIODevice::Unbuffered))
      return false;
    const QByteArray page(int(Page), 'x');
    while (filler.write(page) == Page) {
    }
    return true;
  }

  void unmount() {
    if (!where.isEmpty())
      ::umount2(QFile::encodeName(where).constData(), MNT_DETACH);
    where.clear();
  }

private:
  QString where;
};
