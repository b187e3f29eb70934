// Window mode: start-up checks, splash, font, the frame holding the window.
#include "windowmode.h"
#include "modes.h"
#include "windowargs.h"

#include "cli/stopsignals.h"
#include "mainwindow/ndiwindow.h"
#include "mainwindow/windowtexts.h"
#include "runtimelog.h"
#include "tavo_ndi_ext.h"
#include "widgets/custommessagebox.h"
#include "widgets/framelesswindow.h"

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

const char* const NoDisplayLines =
    "No display was found, so the window cannot open (DISPLAY or WAYLAND_DISPLAY is not set, or the display "
    "cannot be reached).\n"
    "Without a window, test from the command line: KorvaneNDITavo -findsources, "
    "KorvaneNDITavo -test NDI_SOURCE_NAME (KorvaneNDITavo -help tells more).\n";

QtMessageHandler toolkitHandler = nullptr;

// Without a display the toolkit ends the process from inside QApplication's
// constructor with a fatal message and an abort, which looks like a crash and
// leaves a crash report. While the application is created, that fatal message
// becomes an explanation and a plain exit.
void explainMissingDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    toolkitHandler(type, context, message);
    return;
  }
  std::fputs(NoDisplayLines, stderr);
  std::fflush(stderr);
  ::_exit(1);
}

// The start-up notices: "FAIL" over the message, one OK button. True when the
// user pressed OK.
bool showStartupFailure(const QString& message) {
  CustomMessageBox box(nullptr);
  box.setTitle(QString());
  box.setTexts(QStringLiteral("FAIL"), QString(), QString(), message);
  box.setErrorLook();
  box.setButtonText(QStringLiteral("OK"));
  const bool accepted = box.exec() == 1;
  if (accepted)
    QCoreApplication::quit();
  return accepted;
}

bool openGlUsable(QOffscreenSurface& surface) {
  surface.create();
  if (!surface.isValid())
    return false;
  QOpenGLContext context;
  // Without a current context the function table has nothing to call into.
  if (!context.create() || !context.makeCurrent(&surface))
    return false;
  QOpenGLFunctions* functions = context.functions();
  if (!functions)
    return false;
  const bool hasVersion = functions->glGetString(GL_VERSION) != nullptr;
  context.doneCurrent();
  return hasVersion;
}

} // namespace

int runWindowMode(int argc, char** argv) {
  return runWindowMode(argc, argv, WindowStartupChecks());
}

int runWindowMode(int argc, char** argv, const WindowStartupChecks& checks) {
  if (!qEnvironmentVariableIsSet("QT_DEVICE_PIXEL_RATIO") &&
      !qEnvironmentVariableIsSet("QT_AUTO_SCREEN_SCALE_FACTOR") &&
      !qEnvironmentVariableIsSet("QT_SCALE_FACTOR") && !qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"))
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);

  const WindowArgs args = windowToolkitArgs(argc > 0 ? argv[0] : nullptr);
  toolkitHandler = qInstallMessageHandler(explainMissingDisplay);
  auto app = std::make_unique<QApplication>(*args.argc, args.argv);
  qInstallMessageHandler(toolkitHandler);

  auto surface = std::make_unique<QOffscreenSurface>(QGuiApplication::primaryScreen());
  if (!openGlUsable(*surface)) {
    showStartupFailure(QStringLiteral("This machine doesn't support OpenGL."));
    return 0;
  }

  // Without a runtime: why, in the loader's words (dismissed with Escape, the
  // window follows and says so in its source list).
  bool (*ndiInitialize)() = checks.ndiInitialize ? checks.ndiInitialize : &NDIlib_initialize;
  if (!ndiInitialize() &&
      showStartupFailure(WindowTexts::noRuntime(QString::fromUtf8(tavo_ndi_backend_report()))))
    return 0;
  logRuntimeBackend();

  auto pixmap = std::make_unique<QPixmap>(QStringLiteral(":/images/Tavo_splash-screen.png"));
  auto splash = std::make_unique<QSplashScreen>(*pixmap, Qt::SplashScreen);
  splash->show();

  const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(":/font/KumbhSans-Bold.ttf"));
  const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
  auto font = std::make_unique<QFont>(families.value(0));
  font->setWeight(QFont::Bold);
  QApplication::setFont(*font);

  auto frame = std::make_unique<FramelessWindow>();
  auto* window = new NDIWindow;
  frame->addContentWidget(window);
  QObject::connect(frame.get(), &FramelessWindow::requestClose, window, &NDIWindow::requestClose);
  // Ctrl-C and SIGTERM close it too, a running test's rows kept as at close.
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::stopRequested, window, &NDIWindow::interrupt);
  QObject::connect(window, &NDIWindow::closeWindow, app.get(), &QCoreApplication::quit);

  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  if (screen)
    frame->fitToScreen(screen->availableGeometry());
  frame->show();
  frame->on_maximizeButton_clicked();
  splash->finish(frame.get());
  const int result = QApplication::exec();

  // The frame owns the window, whose destructor ends the runtime's users.
  frame.reset();
  font.reset();
  splash.reset();
  pixmap.reset();
  surface.reset();
  app.reset();
  return result;
}
