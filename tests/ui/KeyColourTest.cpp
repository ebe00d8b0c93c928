// Every skinned window on the window system that on_window_system.sh chose (plain X11, X11 with a
// compositing manager, or headless weston), as a person sees it on the screen: no pixel of the lime
// key colour, the window's own drawing wherever its shape is, and what lay behind it elsewhere.
// The screenshots are left in the build folder for people to compare.
#include "ProgramDirFixture.h"

#include "app/PlayerState.h"
#include "tembrik/platform/Compositing.h"
#include "ui/ErrorBox.h"
#include "ui/FindStations.h"
#include "ui/ProgramWindows.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int Wait = 20000; // ms; generous, the machine is shared
const QRgb KeyColour = qRgb(0, 255, 0);

QString WindowSystem() {
    return qEnvironmentVariable("TEMBRIK_WINDOW_SYSTEM");
}

// The whole screen as the compositor or the X server shows it.
QImage Screenshot() {
    if (!QGuiApplication::platformName().startsWith("wayland"))
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
            QImage::Format_RGB32);
    // weston (started with --debug) lets its screenshooter client write the output into its folder.
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    shooter.start("weston-screenshooter", {});
    if (!shooter.waitForFinished(Wait))
        return {};
    const QStringList files = QDir(dir.path()).entryList({"*.png"});
    if (files.isEmpty())
        return {};
    return QImage(dir.filePath(files.first())).convertToFormat(QImage::Format_RGB32);
}

int CountKeyColour(const QImage& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            n += (shot.pixel(x, y) & 0xffffff) == (KeyColour & 0xffffff);
    return n;
}

// The smallest rectangle holding every pixel that differs between the two pictures.
QRect Changed(const QImage& before, const QImage& after) {
    QRect r;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

class KeyColourOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (WindowSystem().isEmpty())
            GTEST_SKIP() << "run through on_window_system.sh";
        ResetPlayerState();
        dir_ = std::make_unique<ProgramDirFixture>("keycolour-" + WindowSystem().toStdString());
        SetMessageBoxHookForTesting([](const QString&, bool) {});
        // A blinking text cursor would make the screen and the window's own drawing differ.
        QApplication::setCursorFlashTime(0);
        if (!QGuiApplication::platformName().startsWith("wayland"))
            QProcess::execute("xsetroot", {"-solid", "#123456"});
    }
    void TearDown() override {
        windows_.reset();
        SetMessageBoxHookForTesting({});
        dir_.reset();
    }

    // Shows the window alone, waits until the screen holds all of it and stays so, and checks it.
    void expectOnScreen(QWidget* window, const char* name) {
        SCOPED_TRACE(name);
        // What lies behind, once nothing changes any more.
        QImage before;
        QImage earlier;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                earlier = before;
                before = Screenshot();
                return !before.isNull() && before == earlier;
            },
            Wait))
            << "the screen never settled";
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, Wait));
        const QRect shape = window->mask().isEmpty() ? window->rect() : window->mask().boundingRect();
        const QRegion inShape = window->mask().isEmpty() ? QRegion(window->rect()) : window->mask();
        const QString file = QString(TEMBRIK_SCREENSHOT_DIR "/keycolour-%1-%2.png").arg(WindowSystem(), name);

        // Until the screen holds all of the window, stays so and matches the window's own drawing
        // (focus may reach the window a moment after it shows); then the last look is checked.
        QImage shot;
        int lime = -1;
        int differ = -1; // pixels of the shape that differ from the window's drawing
        int behind = -1; // pixels outside the shape that hide what lay behind
        auto look = [&] {
            const QImage previous = shot;
            shot = Screenshot();
            if (shot.isNull() || shot != previous || Changed(before, shot).size() != shape.size())
                return false;
            lime = CountKeyColour(shot);
            const QPoint origin = Changed(before, shot).topLeft() - shape.topLeft();
            const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            differ = behind = 0;
            for (int y = 0; y < window->height(); ++y)
                for (int x = 0; x < window->width(); ++x) {
                    const QPoint p(x, y);
                    const QRgb onScreen = shot.pixel(origin + p) & 0xffffff;
                    if (inShape.contains(p))
                        differ += onScreen != (drawn.pixel(p) & 0xffffff);
                    else
                        behind += onScreen != (before.pixel(origin + p) & 0xffffff);
                }
            return lime == 0 && differ == 0 && behind == 0;
        };
        static_cast<void>(QTest::qWaitFor(look, Wait)); // the values of the last look tell what failed
        shot.save(file);
        std::printf("key colour pixels, %s on %s: %d\n", name, qPrintable(WindowSystem()), lime);
        ASSERT_GE(lime, 0) << "the window never showed whole and still; see " << file.toStdString();
        EXPECT_EQ(lime, 0) << "see " << file.toStdString();
        EXPECT_EQ(differ, 0) << "pixels of the window's shape that differ from its drawing; see "
                             << file.toStdString();
        EXPECT_EQ(behind, 0) << "pixels outside the shape that hide the desktop; see " << file.toStdString();
        window->hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Screenshot() == before; }, Wait)) << "the window stayed";
    }

    std::unique_ptr<ProgramDirFixture> dir_;
    std::unique_ptr<ProgramWindows> windows_;
};

TEST_F(KeyColourOnScreen, NoSkinnedWindowShowsTheKeyColour) {
    const bool composited = WindowSystem() != "x11";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tembrik::platform::CompositorDrawsWindows() == composited; }, Wait))
        << "a compositor is expected: " << composited;

    windows_ = std::make_unique<ProgramWindows>();
    EXPECT_EQ(windows_->main->testAttribute(Qt::WA_TranslucentBackground), composited);
    // The tray host embeds the icon whenever it gets to it, which would change the screen between
    // the pictures before and after a window shows.
    windows_->main->trayIcon->hide();

    expectOnScreen(windows_->main.get(), "main");
    expectOnScreen(windows_->options.get(), "options");
    expectOnScreen(windows_->editor.get(), "editor");
    expectOnScreen(windows_->updateNotice.get(), "update");
    expectOnScreen(windows_->about.get(), "about");
    expectOnScreen(new FindStationsWindow(windows_->main.get()), "find");
}

} // namespace
