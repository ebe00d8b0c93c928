// Where the compositor places every window (Wayland), each secondary window opens as a transient
// child of the main window, so the compositor puts it beside the main window; where the program
// places its windows itself (X11), nothing changes. Run through on_window_system.sh.
#include "ProgramDirFixture.h"

#include "app/PlayerState.h"
#include "ui/ErrorBox.h"
#include "ui/FindStations.h"
#include "ui/ProgramWindows.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int Wait = 20000; // ms; generous, the machine is shared

TEST(Placement, SecondaryWindowsAreTransientChildrenOfTheMainWindowOnlyOnWayland) {
    const QString system = qEnvironmentVariable("TEMBRIK_WINDOW_SYSTEM");
    if (system.isEmpty())
        GTEST_SKIP() << "run through on_window_system.sh";
    ResetPlayerState();
    ProgramDirFixture dir("placement-" + system.toStdString());
    SetMessageBoxHookForTesting([](const QString&, bool) {});
    {
        ProgramWindows windows;
        windows.main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.main.get(), Wait));
        const bool wayland = system == "wayland";
        QWidget* const secondary[] = {windows.options.get(), windows.editor.get(), windows.updateNotice.get(),
                                      windows.about.get()};
        for (QWidget* w : secondary) {
            SCOPED_TRACE(w->windowTitle().toStdString());
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w, Wait));
            EXPECT_EQ(w->windowHandle()->transientParent(), wayland ? windows.main->windowHandle() : nullptr);
            w->hide();
        }
    }
    SetMessageBoxHookForTesting({});
}

} // namespace
