// Work put off until a window's first frame runs once: after the window is exposed, or after the
// deadline when it never is.
#include "ui/FirstFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Turns the event loop for `duration`.
void Turn(std::chrono::milliseconds duration) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(FirstFrame, TheWorkRunsOnceAfterTheWindowIsExposedAndNotBefore) {
    QWidget window;
    window.resize(100, 80);
    window.show();
    int runs = 0;
    bool exposedWhenRun = false;
    AfterFirstFrame(
        &window,
        [&] {
            ++runs;
            exposedWhenRun = window.windowHandle()->isExposed();
        },
        10s);
    EXPECT_EQ(runs, 0); // never within the call
    Turn(300ms);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(exposedWhenRun);
}

TEST(FirstFrame, AWindowNeverExposedGetsTheWorkAtTheDeadlineOnce) {
    QWidget window;
    window.winId(); // a native window that is never shown
    int runs = 0;
    AfterFirstFrame(
        &window, [&] { ++runs; }, 100ms);
    Turn(50ms);
    EXPECT_EQ(runs, 0);
    Turn(300ms);
    EXPECT_EQ(runs, 1);
}

TEST(FirstFrame, TheWorkDoesNotOutliveItsWindow) {
    int runs = 0;
    {
        QWidget window;
        window.winId();
        AfterFirstFrame(
            &window, [&] { ++runs; }, 50ms);
    }
    Turn(200ms);
    EXPECT_EQ(runs, 0);
}

} // namespace
