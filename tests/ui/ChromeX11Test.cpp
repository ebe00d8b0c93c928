// Window chrome on a real X server with a window manager (openbox) and a tray host (trayer), driven
// by xdotool as a user would: dragging, the tray icon and its menu, the global hot keys while
// another client has the focus, the About window, and screenshots of the secondary windows.
#include "ProgramDirFixture.h"
#include "TestAudio.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"
#include "ui/AboutWindow.h"
#include "ui/ErrorBox.h"
#include "ui/FindStations.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/StationEditor.h"
#include "ui/UpdateNotice.h"
#include "ui/widgets/ImageControl.h"
#include "ui/widgets/LogoGrid.h"
#include "ui/widgets/ShadowLabel.h"
#include "ui/widgets/SkinSlider.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Milliseconds, used for every wait on the window system and on the helper programs.
constexpr int Wait = 20000; // ms; generous, the machine is shared
// The root window's colour, set in SetUp; screenshots compare corner pixels with it to see that
// the window's corners let the desktop through.
const QColor Desktop(0x12, 0x34, 0x56);

// Starts the program, waits up to Wait, and returns its standard output trimmed. The exit status
// and errors are not looked at, so a tool that fails to start gives an empty string.
QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(Wait);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}
void Xdo(const QStringList& args) {
    RunTool("xdotool", args);
}
// --sync makes xdotool wait until the pointer has arrived before the click; button numbers are
// X's, 1 left, 2 middle and 3 right.
void PressOn(const QPoint& global, int button) {
    Xdo({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
    Xdo({"click", QString::number(button)});
}
// The window's place as the X server has it.
QPoint ScreenPos(QWidget* w) {
    // --shell prints KEY=value lines; value() takes the text after "X=" or "Y=" up to the line
    // end, so output with lines X=100 and Y=120 gives (100, 120).
    const QString g = RunTool("xdotool", {"getwindowgeometry", "--shell", QString::number(w->winId())});
    auto value = [&](const char* key) {
        return g.section(QString(key) + "=", 1).section('\n', 0, 0).toInt();
    };
    return {value("X"), value("Y")};
}
QPoint Centre(const QWidget* w) {
    return w->mapToGlobal(w->rect().center());
}

// Another X client of this process: a connection of its own, so its key grabs are not ours.
class OtherClient {
public:
    // xcb_connect with a null display name uses DISPLAY; the root window is that of the first
    // screen.
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(c_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;
    // Grabs Ctrl + Shift + the key; true when the server granted it.
    bool grab(const char* keysymName) {
        // xmodmap -pke prints lines of the form keycode, code, "=", keysym…; awk prints the code
        // of the first line whose first keysym is the one asked for.
        const QString code = RunTool(
            "sh", {"-c", QString("xmodmap -pke | awk '$4 == \"%1\" {print $2; exit}'").arg(keysymName)});
        const auto keycode = static_cast<xcb_keycode_t>(code.toInt());
        // The grab is for exactly Ctrl+Shift on the root window. A checked request makes the
        // server's error come back, and another client already holding the key is refused. A
        // keycode of 0, from a failed lookup, also counts as not granted.
        auto cookie = xcb_grab_key_checked(c_, 0, root_, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(c_, cookie);
        // The error reply is heap memory the caller must free; only its presence is used
        // afterwards.
        std::free(error);
        return keycode != 0 && error == nullptr;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

class ChromeX11 : public ::testing::Test {
protected:
    // Outside X the tests skip, unless TEMBRIK_REQUIRE_FIXTURES is 1, in which case they fail
    // instead, so a run that needs them cannot pass by skipping.
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") {
            if (qgetenv("TEMBRIK_REQUIRE_FIXTURES") == "1")
                FAIL() << "no X display";
            GTEST_SKIP() << "no X display";
        }
        ResetPlayerState();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterised test names contain '/', which would otherwise end up in the folder name.
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = std::make_unique<ProgramDirFixture>("x11-" + name);
        // Message-box texts are collected instead of shown, so the tests can count them.
        SetMessageBoxHookForTesting([this](const QString& text, bool) { messages_ << text; });
        RunTool("xsetroot", {"-solid", Desktop.name()});
    }
    // The other program is killed first; the windows go in reverse order of creation, Num Lock is
    // put back off, and the program folder goes last.
    void TearDown() override {
        if (other_) {
            other_->kill();
            other_->waitForFinished(Wait);
        }
        about_.reset();
        updateNotice_.reset();
        editor_.reset();
        options_.reset();
        mainWindow_.reset();
        setNumLock(false);
        SetMessageBoxHookForTesting({});
        dir_.reset();
    }

    // All five windows are made, but only the main window is shown and waited for; tests show the
    // others themselves.
    void start() {
        mainWindow_ = std::make_unique<MainWindow>();
        options_ = std::make_unique<OptionsWindow>();
        editor_ = std::make_unique<StationEditor>();
        updateNotice_ = std::make_unique<UpdateNotice>();
        about_ = std::make_unique<AboutWindow>();
        mainWindow_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow_.get(), Wait));
    }
    // Moved once shown: the update notice places itself whenever it is shown.
    void showAt(QWidget* w, QPoint at) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, Wait));
        // The move is applied by the window manager after the window appears, so the test waits
        // until Qt reports the new place.
        w->move(at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->pos() == at; }, Wait));
    }
    // Gives the keyboard focus to a window of another program.
    void focusOtherProgram() {
        other_ = std::make_unique<QProcess>();
        // A known name lets xdotool find the window by class name; the search is repeated until it
        // prints an id, and the first id is used.
        other_->start("xmessage", {"-geometry", "+900+50", "-name", "tembrik-other", "another program"});
        QString id;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !(id = RunTool("xdotool", {"search", "--classname", "tembrik-other"})).isEmpty();
            },
            Wait));
        id = id.section('\n', 0, 0);
        Xdo({"windowactivate", "--sync", id});
        // The focus has moved when Qt reports no active window of this program.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }, Wait));
    }
    // Reads the Num Lock state from xset and presses Num_Lock only when it differs, since the key
    // toggles.
    static void setNumLock(bool on) {
        const bool isOn = RunTool("sh", {"-c", "xset q | grep -o 'Num Lock: *[a-z]*'"}).endsWith("on");
        if (isOn != on)
            Xdo({"key", "Num_Lock"});
    }
    static void hotKey(const char* key) { Xdo({"key", QString("ctrl+shift+") + key}); }
    // Counts recorded audio calls starting with the prefix, under the audio's mutex.
    static int calls(const char* prefix) {
        std::lock_guard l(DefaultTestAudio().mutex);
        const auto& c = DefaultTestAudio().calls;
        return static_cast<int>(
            std::count_if(c.begin(), c.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
    int volume() const { return mainWindow_->volumeSlider->value(); }

    std::unique_ptr<ProgramDirFixture> dir_;
    std::unique_ptr<QProcess> other_;
    QStringList messages_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<OptionsWindow> options_;
    std::unique_ptr<StationEditor> editor_;
    std::unique_ptr<UpdateNotice> updateNotice_;
    std::unique_ptr<AboutWindow> about_;
};

// One place to drag a window by; at is in the area's own coordinates.
struct DragArea {
    const char* name;
    QWidget* window;
    QWidget* area;
    QPoint at; // in the area
};

// Counts the presses the program has taken from the X server.
struct PressCounter : QObject {
    int presses = 0;
    PressCounter() { qApp->installEventFilter(this); }
    ~PressCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress && e->spontaneous())
            ++presses;
        return false;
    }
};

// Drags the area with the button by (60, 40): the window follows, and stays when the button is up.
void ExpectDragMoves(const DragArea& d, int button) {
    SCOPED_TRACE(std::string(d.name) + " button " + std::to_string(button));
    const QPoint start(100, 120);
    d.window->move(start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.window->pos() == start; }, Wait));
    const QPoint from = d.area->mapToGlobal(d.at);
    Xdo({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y())});
    PressCounter counter;
    Xdo({"mousedown", QString::number(button)});
    // The pointer moves only once the program has handled the press, as a hand is slower than that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.presses > 0; }, Wait));
    // A short extra pause after the press has been handled, before the pointer moves.
    QTest::qWait(200);
    // Two steps, so the program sees the pointer moving before it reaches the end point.
    Xdo({"mousemove", "--sync", QString::number(from.x() + 20), QString::number(from.y() + 10)});
    Xdo({"mousemove", "--sync", QString::number(from.x() + 60), QString::number(from.y() + 40)});
    // Where the X server has the window: a window manager may tell the program only at the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ScreenPos(d.window) == start + QPoint(60, 40); }, Wait))
        << "window at " << ScreenPos(d.window).x() << "," << ScreenPos(d.window).y();
    Xdo({"mouseup", QString::number(button)});
    // Once the button is up, Qt's own idea of the place must match the server's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.window->pos() == start + QPoint(60, 40); }, Wait));
    // A large move after release; the wait gives a window still following the pointer time to
    // move.
    Xdo({"mousemove", "--sync", QString::number(from.x() + 200), QString::number(from.y() + 150)});
    QTest::qWait(500); // a window still following the pointer would move within this
    EXPECT_EQ(d.window->pos(), start + QPoint(60, 40)) << "the window went on following after release";
}

} // namespace

// The main window's areas are dragged with all three buttons, the secondary windows' with buttons
// 1 and 3; the main window is raised before each area so no window covers it.
TEST_F(ChromeX11, EveryWindowMovesByItsDragAreasWithAnyButton) {
    start();
    const DragArea main[] = {
        {"main background", mainWindow_.get(), mainWindow_->background, {180, 40}},
        {"main station title", mainWindow_.get(), mainWindow_->stationTitle, {20, 10}},
    };
    for (const DragArea& d : main) {
        mainWindow_->raise();
        for (int button : {1, 2, 3})
            ExpectDragMoves(d, button);
    }
    const DragArea secondary[] = {
        {"Options background", options_.get(), options_->background, {200, 18}},
        {"Options title", options_.get(), options_->titleLabel, {10, 8}},
        {"Options icon", options_.get(), options_->windowIcon, {8, 8}},
        {"Editor background", editor_.get(), editor_->background, {300, 20}},
        {"Editor title", editor_.get(), editor_->titleLabel, {10, 8}},
        {"Update background", updateNotice_.get(), updateNotice_->background, {15, 60}},
        {"Update message", updateNotice_.get(), updateNotice_->messageLabel, {20, 10}},
        {"About background", about_.get(), about_->background, {60, 100}},
    };
    for (const DragArea& d : secondary) {
        // One at a time, so no other window of ours lies over the drag area.
        showAt(d.window, {100, 120});
        for (int button : {1, 3})
            ExpectDragMoves(d, button);
        d.window->hide();
    }
}

TEST_F(ChromeX11, TrayIconShowsTheWindowAndItsMenuFollowsMute) {
    start();
    // Waits for the tray host to appear; only then can the tray icon be shown.
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, Wait));
    ASSERT_TRUE(mainWindow_->trayIcon->isVisible());
    PressOn(Centre(mainWindow_->minimizeIcon), 1); // "Minimize to tray" before any station
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow_->isVisible(); }, Wait));
    EXPECT_TRUE(mainWindow_->trayIcon->isVisible());
    EXPECT_EQ(mainWindow_->trayIcon->toolTip(), "Tembrik - Free Radio Gadget!");

    // The icon sits in trayer's panel.
    QRect icon;
    // The icon's geometry stays empty until the tray host has placed it; the panel is found by the
    // exact name "panel".
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(icon = mainWindow_->trayIcon->geometry()).isEmpty(); }, Wait));
    const QString panel = RunTool("xdotool", {"search", "--name", "^panel$"}).section('\n', 0, 0);
    const QString geometry = RunTool("xdotool", {"getwindowgeometry", "--shell", panel});
    auto value = [&](const char* key) {
        return geometry.section(QString(key) + "=", 1).section('\n', 0, 0).toInt();
    };
    const QRect panelRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    EXPECT_TRUE(panelRect.contains(icon)) << "icon outside trayer's panel";

    // A left click on the icon shows the window again and leaves the icon in place.
    PressOn(icon.center(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindow_->isVisible(); }, Wait));
    EXPECT_TRUE(mainWindow_->trayIcon->isVisible()); // a left click leaves the icon

    QMenu* menu = mainWindow_->trayMenu;
    // A right click on the icon opens the menu; the mute caption is read while the menu is shown.
    auto openMenu = [&] {
        PressOn(icon.center(), 3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, Wait));
        return mainWindow_->muteItem->text();
    };
    // Clicks the centre of the item's place in the menu and waits for the menu to close.
    auto chooseItem = [&](QAction* item) {
        PressOn(menu->mapToGlobal(menu->actionGeometry(item).center()), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, Wait));
    };
    EXPECT_EQ(openMenu(), "Mute On");
    Xdo({"key", "Escape"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, Wait));
    mainWindow_->toggleMute();
    EXPECT_EQ(openMenu(), "Mute Off");
    chooseItem(mainWindow_->muteItem); // unmutes
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainWindow_->muteIcon->hint() == "Mute On"; }, Wait));
    EXPECT_EQ(openMenu(), "Mute On");

    // "Open" shows the window and takes the icon away until the next hide.
    mainWindow_->hide();
    chooseItem(mainWindow_->openItem);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return mainWindow_->isVisible() && !mainWindow_->trayIcon->isVisible(); }, Wait));
    // Once a station has a name, the tray tooltip shows that name instead of the fixed title.
    mainWindow_->player().renameStation("Станция");
    PressOn(Centre(mainWindow_->minimizeIcon), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow_->isVisible(); }, Wait));
    EXPECT_TRUE(mainWindow_->trayIcon->isVisible());
    EXPECT_EQ(mainWindow_->trayIcon->toolTip(), "Станция");
}

// The parameter is the Num Lock state, which adds a modifier to every key event the X server
// sends.
class HotKeysX11 : public ChromeX11, public ::testing::WithParamInterface<bool> {};

TEST_P(HotKeysX11, WorkWhileAnotherProgramHasTheFocus) {
    setNumLock(GetParam());
    start();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    focusOtherProgram();

    mainWindow_->volumeSlider->setValue(99);
    hotKey("F9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return volume() == 100; }, Wait));
    // Taken once the volume reads 100. The F9 at the top then adds no call; F8 adds one.
    const int applied = calls("volume");
    hotKey("F9"); // at the top: nothing
    hotKey("F8");
    ASSERT_TRUE(QTest::qWaitFor([&] { return volume() == 99; }, Wait));
    EXPECT_EQ(calls("volume"), applied + 1);

    // Setting 1 applies a volume too. The step to 0 and the step back to 1 bring the count to
    // applied + 4, while the F8 at the bottom adds none.
    mainWindow_->volumeSlider->setValue(1);
    hotKey("F8");
    hotKey("F8"); // at the bottom: nothing
    hotKey("F9");
    // The value is already 1 before the keys, so the wait also requires the call count, which
    // rises only once the keys have been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return volume() == 1 && calls("volume") >= applied + 4; }, Wait));
    EXPECT_EQ(calls("volume"), applied + 4);

    // Play runs with no station chosen, although its button is disabled.
    ASSERT_FALSE(mainWindow_->playButton->isEnabled());
    // Play and Stop are checked by counting the audio's open and stop calls.
    const int opens = calls("open");
    hotKey("F10");
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls("open") > opens; }, Wait));
    const int stops = calls("stop");
    hotKey("F12");
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls("stop") > stops; }, Wait));

    // Ctrl+Shift+F5 hides the window to the tray, and pressing it again shows the window and keeps
    // the icon.
    hotKey("F5");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mainWindow_->isVisible(); }, Wait));
    EXPECT_TRUE(mainWindow_->trayIcon->isVisible());
    hotKey("F5");
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainWindow_->isVisible(); }, Wait));
    EXPECT_TRUE(mainWindow_->trayIcon->isVisible()); // showing by the key leaves the icon
}

TEST_P(HotKeysX11, ActWhileAModalWindowOfOursIsOpen) {
    setNumLock(GetParam());
    start();
    mainWindow_->volumeSlider->setValue(50);
    bool acted = false;
    // The timer fires inside openAbout's loop, while the About window is up; the hot key must act
    // there. Closing through onCloseMarkClicked lets openAbout return.
    QTimer::singleShot(0, [&] {
        hotKey("F9");
        acted = QTest::qWaitFor([&] { return volume() == 51; }, Wait);
        about_->onCloseMarkClicked();
    });
    mainWindow_->openAbout();
    EXPECT_TRUE(acted);
}

// Names the two instances after the Num Lock state.
INSTANTIATE_TEST_SUITE_P(NumLock, HotKeysX11, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "NumLockOn" : "NumLockOff";
                         });

// Another client holds Ctrl+Shift+F11 before the program starts. Exactly one message, naming that
// key, must appear, and the other hot keys must still work.
TEST_F(ChromeX11, KeyHeldByAnotherProgramGivesOneBoxAndTheOthersWork) {
    OtherClient other;
    ASSERT_TRUE(other.grab("F11"));
    start();
    ASSERT_EQ(messages_.size(), 1) << messages_.join('\n').toStdString();
    EXPECT_TRUE(messages_[0].contains("Ctrl + Shift + F11")) << messages_[0].toStdString();
    focusOtherProgram();

    mainWindow_->volumeSlider->setValue(50);
    hotKey("F9");
    hotKey("F9");
    hotKey("F8");
    // From 50: two steps up and one down give 51.
    ASSERT_TRUE(QTest::qWaitFor([&] { return volume() == 51 && calls("volume") >= 3; }, Wait));
    const int opens = calls("open");
    hotKey("F10");
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls("open") > opens; }, Wait));
    const int stops = calls("stop");
    hotKey("F12");
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls("stop") > stops; }, Wait));

    // Ours while the program runs, free again once the main window has closed.
    EXPECT_FALSE(other.grab("F9"));
    mainWindow_->close();
    EXPECT_TRUE(other.grab("F9"));
}

// Each secondary window over the plain desktop: the lime corners show the desktop, the rest is the
// window's own picture, and the controls of its layout are drawn at their places.
TEST_F(ChromeX11, SecondaryWindowScreenshots) {
    // The main window is hidden so it cannot show through; the Find window is made and hidden, so
    // it is shown at its place like the others.
    start();
    mainWindow_->hide();
    ShowFindStations(mainWindow_.get());
    auto* find = mainWindow_->findChild<FindStationsWindow*>();
    ASSERT_NE(find, nullptr);
    find->hide();
    // window_point_opaque is a point in the window that must show its picture; controls lists the
    // widgets that must look drawn.
    struct Shot {
        QWidget* window;
        const char* file;
        QPoint window_point_opaque;
        QList<QWidget*> controls;
    };
    const Shot shots[] = {
        {options_.get(), "options-window.png", {150, 200}, {}},
        {editor_.get(),
         "editor-window.png",
         {250, 100},
         {editor_->titleEdit, editor_->urlEdit, editor_->saveButton}},
        {updateNotice_.get(), "update-window.png", {150, 60}, {}},
        {about_.get(),
         "about-window.png",
         {150, 100},
         {about_->hotKeyList, about_->siteButton, about_->versionLabel}},
        {find,
         "find-window.png",
         {250, 200},
         {find->searchField, find->searchEdit, find->listenButton, find->addButton}},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.file);
        showAt(s.window, {200, 200});
        s.window->raise();
        QTest::qWait(300); // let the window manager and the window finish drawing
        // grabWindow with window 0 grabs the screen, here the rectangle at (200, 200) the size of
        // the window.
        QImage shot = QGuiApplication::primaryScreen()
                          ->grabWindow(0, 200, 200, s.window->width(), s.window->height())
                          .toImage();
        // Saved under the folder the build gives in TEMBRIK_SCREENSHOT_DIR.
        shot.save(QString(TEMBRIK_SCREENSHOT_DIR "/") + s.file);
        EXPECT_EQ(QColor(shot.pixel(0, 0)), Desktop) << "top-left corner is not see-through";
        EXPECT_EQ(QColor(shot.pixel(shot.width() - 1, shot.height() - 1)), Desktop);
        EXPECT_NE(QColor(shot.pixel(s.window_point_opaque)), Desktop);
        for (QWidget* c : s.controls) {
            // The part of the shot at the control's geometry must hold at least two colours; the
            // scan stops at the first pixel that differs from the top-left one.
            const QRect r = c->geometry();
            // A drawn control is not one flat colour.
            const QImage part = shot.copy(r);
            bool varied = false;
            for (int y = 0; y < part.height() && !varied; ++y)
                for (int x = 0; x < part.width() && !varied; ++x)
                    varied = part.pixel(x, y) != part.pixel(0, 0);
            EXPECT_TRUE(varied) << c->objectName().toStdString();
        }
        s.window->hide();
    }
}
