// Pictures of the window with each information tab open, for a person to
// look at: DEVICE.png, SYSTEM.png and NETWORK.png in FOLDER. Run it on a
// display in a network namespace, for example (one line):
//   xvfb-run -a -s '-screen 0 1920x1080x24' tests/sysinfo/netns-adapters.sh
//     build/tests/mainwindow/system_screenshot /tmp/shots
#include "mainwindow/ndiwindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

void settle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: system_screenshot FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(folder.path());
  const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(":/font/KumbhSans-Bold.ttf"));
  QFont font(QFontDatabase::applicationFontFamilies(fontId).value(0));
  font.setWeight(QFont::Bold);
  QApplication::setFont(font);

  NDIWindow window;
  window.resize(1920, 1040);
  window.show();
  // Time for the uptime row and a few load samples.
  settle(8000);
  for (const char* tab : {"DEVICE", "SYSTEM", "NETWORK"}) {
    for (QToolButton* button : window.findChildren<QToolButton*>())
      if (button->text() == QLatin1String(tab))
        button->click();
    settle(300);
    if (!window.grab().save(folder.filePath(QStringLiteral("%1.png").arg(QLatin1String(tab)))))
      return 1;
  }
  return 0;
}
