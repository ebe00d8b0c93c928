// Program entry: the main window is created (which runs the start-up sequence), the other four
// windows at their first need, in a fixed order; the GUI thread's event loop runs until the main
// window closes.
#include "SingleInstance.h"

#include "tembrik/audio/Engine.h"
#include "tembrik/platform/ProgramDir.h"
#include "tembrik/platform/StartupStamps.h"
#include "tembrik/platform/WindowDecorations.h"
#include "ui/Application.h"
#include "ui/FirstFrame.h"
#include "ui/PictureReadAhead.h"
#include "ui/ProgramWindows.h"

#include "desktop/AwakeWhilePlaying.h"
#include "desktop/MprisService.h"
#include "desktop/SleepInhibitor.h"
#include "desktop/TitleNotifier.h"

#include <QAccessible>
#include <QLoggingCategory>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <thread>

namespace {

// The media controls act on the window as its own controls do.
desktop::WindowActions MediaControlActions(MainWindow& window) {
    return {
        .raise = [&window] { window.bringUp(); },
        .quit = [&window] { window.closeProgram(); },
        .openShownGridCell = [&window](int column, int row) { window.openShownGridCell(column, row); },
    };
}

} // namespace

int main(int argc, char** argv) {
    tembrik::platform::startupStamp("libraries loaded");
    // On Wayland, whether the compositor draws title bars is settled first
    // (tembrik/platform/WindowDecorations.h): the answer changes the environment, which no other
    // thread may read meanwhile, and Qt takes it at its first window. On X11 nothing is asked.
    if (tembrik::platform::MayRunOnWayland() && tembrik::platform::WaylandCompositorDecorates())
        tembrik::platform::LeaveTitleBarsToCompositor();
    // Fontconfig reads its configuration and font caches the first time a text is laid out, some
    // 25 ms that the GUI thread would spend before the window can show. Read on a helper thread
    // while the GUI thread connects to the display; joined before the first window is made, so the
    // toolkit never starts a second reading of its own.
    std::jthread fontConfig([] { FcInit(); });
    TembrikApplication app(argc, argv);
    // Qt brings up its accessibility bridge at the first accessible event: a connection to the
    // session bus and calls over it that wait for the bus daemon. Left to the main window's first
    // control, those waits came while the picture and sound-output threads below kept both cores
    // busy, and took some 10 ms; made now, while nothing else runs, about 2.
    (void)QAccessible::isActive();
    // The main window's pictures are decoded on a thread of their own from here on; dropped once the
    // window shows.
    auto pictures =
        std::make_unique<PictureReadAhead>(tembrik::platform::programDir(), MainWindow::picturesBeforeShow());
    QApplication::setApplicationName("Tembrik");
    // A truncated logo shows as an empty cell; the JPEG reader's complaint about it at every start
    // would only be noise on the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg.warning=false"));
    // The tray keeps the program alive while the main window is hidden; closing the main window
    // is what ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    tembrik::platform::startupStamp("application object");

    SingleInstance instance(tembrik::platform::programDir());
    switch (instance.claim()) {
    case SingleInstance::Role::First:
        break;
    case SingleInstance::Role::Second:
        return 0;
    case SingleInstance::Role::Silent:
        qCritical("Tembrik is already running from this folder but does not answer.");
        return 1;
    }
    // The sound server's client loads and connects on a thread of its own while this one builds
    // the window; the start-up sequence's engine initialisation takes the output ready. Not sooner:
    // the dynamic loader takes one lock for a whole load, and the application object has just
    // loaded the display's plugin, which would have waited for it.
    tembrik::audio::prepareSoundOutput();

    fontConfig.join();
    tembrik::platform::startupStamp("first copy, fonts configured");
    auto windows = std::make_unique<ProgramWindows>(ProgramWindows::Start::WindowFirst);
    tembrik::platform::startupStamp("main window created");
    MainWindow* mainWindow = windows->main.get();
    mainWindow->show();
    pictures.reset();
    tembrik::platform::startupStamp("main window shown");
    instance.onActivate = [main = mainWindow] { main->bringUp(); };
    // The tray icon, the desktop's media controls and the sleep inhibitor wait until the main window
    // is on screen: made sooner, they would compete with the display server and the window manager
    // for the machine while those put it up, and the bus calls that register the player would come
    // before its first frame. The other four windows wait for their first need (ui/ProgramWindows.h).
    std::unique_ptr<desktop::MprisService> mpris;
    std::unique_ptr<desktop::SleepInhibitor> inhibitor;
    std::unique_ptr<desktop::TitleNotifier> notifier;
    AfterFirstFrame(mainWindow, [&windows, &mpris, &inhibitor, &notifier, mainWindow] {
        windows->finishStart();
        tembrik::platform::startupStamp("tray icon");
        core::PlayerCore& player = *windows->player;
        mpris = std::make_unique<desktop::MprisService>(player, MediaControlActions(*mainWindow));
        QObject::connect(mainWindow, &MainWindow::gridsChanged, mpris.get(),
                         &desktop::MprisService::gridsChanged);
        inhibitor = std::make_unique<desktop::SleepInhibitor>();
        desktop::KeepAwakeWhilePlaying(player, *inhibitor);
        notifier = std::make_unique<desktop::TitleNotifier>(
            player, [mainWindow] { return mainWindow->isHidden() || mainWindow->isMinimized(); });
        tembrik::platform::startupStamp("media controls on the bus");
    });
    const int rc = QApplication::exec();
    notifier.reset();
    inhibitor.reset(); // at quit nothing plays any more
    mpris.reset();

    windows.reset(); // the main window goes last and frees the audio engine
    return rc;
}
