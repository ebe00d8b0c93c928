#pragma once
// The player and the program's five windows as the program entry holds them, each for the whole run.
// The player comes first and goes last. The main window comes next: creating it runs the start-up
// sequence, which may connect to the last station. The other four follow in their fixed order; the
// program entry may leave them until the main window has been shown (Secondary::Later, then
// createSecondary() at the event loop's first turn), so that their making does not delay the first
// window: nothing reaches them but a user's click on the main window or a finished update check,
// and the main window checks that each exists. Destroyed in the reverse order, the main window last:
// it frees the audio engine.
#include "AboutWindow.h"
#include "MainWindow.h"
#include "OptionsWindow.h"
#include "StationEditor.h"
#include "UpdateNotice.h"

#include "core/PlayerCore.h"

#include <memory>

struct ProgramWindows {
    enum class Secondary { Now, Later };

    explicit ProgramWindows(Secondary when = Secondary::Now) {
        if (when == Secondary::Now)
            createSecondary();
    }

    // The four secondary windows, in their fixed order; once.
    void createSecondary() {
        if (options)
            return;
        options = std::make_unique<OptionsWindow>();
        editor = std::make_unique<StationEditor>();
        updateNotice = std::make_unique<UpdateNotice>();
        about = std::make_unique<AboutWindow>();
    }

    // Members are destroyed bottom-up: keep this order.
    std::unique_ptr<core::PlayerCore> player = std::make_unique<core::PlayerCore>();
    std::unique_ptr<MainWindow> main = std::make_unique<MainWindow>(*player);
    std::unique_ptr<OptionsWindow> options;
    std::unique_ptr<StationEditor> editor;
    std::unique_ptr<UpdateNotice> updateNotice;
    std::unique_ptr<AboutWindow> about;
};
