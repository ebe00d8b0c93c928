#pragma once
// The player and the program's five windows as the program entry holds them, each for the whole run.
// The player comes first and goes last. The main window comes next: creating it runs the start-up
// sequence, which may connect to the last station. The other four follow in their fixed order.
//
// Start::WindowFirst leaves the tray icon to finishStart(), which the program entry calls once the
// main window's first frame is on screen (ui/FirstFrame.h): its making would otherwise delay the
// first window. The other four are made only when the main window first needs one (a click, a
// tray command or a finished update check), all four at once in their fixed order; until then the
// main window finds none and has none to update.
// Destroyed in the reverse order, the main window last: it frees the audio engine.
#include "AboutWindow.h"
#include "MainWindow.h"
#include "OptionsWindow.h"
#include "StationEditor.h"
#include "UpdateNotice.h"

#include "core/PlayerCore.h"

#include <memory>

struct ProgramWindows {
    enum class Start { Whole, WindowFirst };

    explicit ProgramWindows(Start start = Start::Whole)
        : main(std::make_unique<MainWindow>(*player, start == Start::Whole ? MainWindow::TrayIcon::Now
                                                                           : MainWindow::TrayIcon::Later)) {
        if (start == Start::Whole)
            createSecondary();
    }

    // The tray icon; the four secondary windows are made, in their fixed order, when the main
    // window first needs one of them (MainWindow::makeSecondaryWindowsWith).
    void finishStart() {
        main->showTrayIcon();
        main->makeSecondaryWindowsWith([this] { createSecondary(); });
    }

    // Members are destroyed bottom-up: keep this order.
    std::unique_ptr<core::PlayerCore> player = std::make_unique<core::PlayerCore>();
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<OptionsWindow> options;
    std::unique_ptr<StationEditor> editor;
    std::unique_ptr<UpdateNotice> updateNotice;
    std::unique_ptr<AboutWindow> about;

private:
    void createSecondary() {
        options = std::make_unique<OptionsWindow>();
        editor = std::make_unique<StationEditor>();
        updateNotice = std::make_unique<UpdateNotice>();
        about = std::make_unique<AboutWindow>();
    }
};
