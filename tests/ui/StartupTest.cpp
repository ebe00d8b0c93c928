/*
 * Drives the program's start-up sequence and checks its results. Each test prepares a program
 * folder through ProgramDirFixture and writes or removes data files such as proxy.txt, config.txt,
 * favs.txt and station files. It then builds the windows and inspects the shared PlayerState, the
 * widgets and the boxes captured through the message box hook. start() installs the hook before
 * any window exists, and TearDown destroys the windows in reverse order of creation before
 * removing the hook. Table-driven tests reset the state and call TearDown themselves inside their
 * loop, so each case gets fresh state and fresh windows; one test uses ProgramWindows instead,
 * which makes the secondary windows later.
 */
#include "ProgramDirFixture.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"
#include "ui/AboutWindow.h"
#include "ui/ErrorBox.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/ProgramWindows.h"
#include "ui/StationEditor.h"
#include "ui/UpdateNotice.h"
#include "ui/widgets/ImageControl.h"
#include "ui/widgets/ShadowLabel.h"
#include "ui/widgets/SkinSlider.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

// Creates the five windows as the program entry does and records every message box.
class StartupTest : public ::testing::Test {
protected:
    // The shared player state is reset before every test so values left by an earlier test cannot
    // leak into the next one.
    void SetUp() override { ResetPlayerState(); }
    void TearDown() override {
        // Windows go in reverse order of creation, the main window last. TearDown is also called
        // by hand between table cases; reset on an already empty pointer does nothing, so the
        // automatic call after the test is harmless.
        about_.reset();
        updateNotice_.reset();
        editor_.reset();
        options_.reset();
        mainWindow_.reset();
        // An empty hook is installed once the windows are gone, so later boxes are no longer
        // appended to this fixture's lists.
        SetMessageBoxHookForTesting({});
    }

    void start() {
        // The hook must be in place before the first window is constructed, because the windows
        // can raise boxes while they are being built. Error boxes go to errors_ and all other
        // boxes to messages_.
        SetMessageBoxHookForTesting(
            [this](const QString& text, bool isError) { (isError ? errors_ : messages_).append(text); });
        // Same order as the program entry, MainWindow first and AboutWindow last; the open-last
        // test below depends on this order.
        mainWindow_ = std::make_unique<MainWindow>();
        options_ = std::make_unique<OptionsWindow>();
        editor_ = std::make_unique<StationEditor>();
        updateNotice_ = std::make_unique<UpdateNotice>();
        about_ = std::make_unique<AboutWindow>();
        mainWindow_->show();
        // One pass of the event loop delivers the events queued during construction and show()
        // before the test inspects anything.
        QApplication::processEvents();
    }

    // Binary mode writes the bytes unchanged, so CRLF line ends in test data reach the program
    // exactly as given; an existing file is truncated.
    static void write(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Reads the fixed buffer as a C string up to its first NUL, so the result is the stored text
    // without the unused tail; the buffer must hold a terminator.
    static std::string text(const std::array<char, NetTextSize>& buffer) { return buffer.data(); }

    // Error boxes captured by the hook, in the order they were raised.
    QStringList errors_;
    // Boxes that are not errors; the clean start-up test expects none.
    QStringList messages_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<OptionsWindow> options_;
    std::unique_ptr<StationEditor> editor_;
    std::unique_ptr<UpdateNotice> updateNotice_;
    std::unique_ptr<AboutWindow> about_;
};

TEST_F(StartupTest, CompletesQuietlyWithTheShippedData) {
    ProgramDirFixture dir("startup-clean");
    start();
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
    EXPECT_TRUE(messages_.isEmpty());
    const PlayerState& s = State();
    // A single dot, the same value the proxy table expects when proxy.txt is absent.
    EXPECT_EQ(text(s.ProxyText), ".");
    EXPECT_EQ(text(s.AgentText),
              "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/534.10 (KHTML, like "
              "Gecko) Chrome/8.0.552.215 Safari/534.10");
    EXPECT_EQ(text(s.AgentText).size(), 119u);
    EXPECT_EQ(s.ImportCount, 1);
    EXPECT_EQ(s.CurrentIsFavourite, 1);
    EXPECT_EQ(s.FavouritesShown, 0);
    // StatusReceiver is set only by a late start-up step. Here and in the other tests it serves as
    // the sign that the whole sequence ran, and it stays null when an earlier step fails.
    EXPECT_EQ(s.StatusReceiver.load(), static_cast<QObject*>(&mainWindow_->player()));
    EXPECT_TRUE(mainWindow_->isVisible());
}

TEST_F(StartupTest, UnreadableProxyFileEndsTheSequenceWithOneErrorBox) {
    ProgramDirFixture dir("startup-proxy-dir");
    // A folder named proxy.txt cannot be read, even by root.
    fs::create_directory(dir.path() / "proxy.txt");
    start();
    // ASSERT ends the test if the count differs, so front() is never reached on an empty list.
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_EQ(errors_.front(), "File access denied");
    const PlayerState& s = State();
    // Steps before the failing one stay done; the ones after it never ran.
    EXPECT_EQ(s.CurrentStation, 0);
    EXPECT_EQ(text(s.AgentText), "");
    EXPECT_EQ(s.ImportCount, 0);
    EXPECT_EQ(s.CurrentIsFavourite, 0);
    EXPECT_EQ(s.StatusReceiver.load(), nullptr);
    // The program runs on: every window exists and the main window is shown.
    EXPECT_EQ(theMainWindow, mainWindow_.get());
    EXPECT_NE(theOptionsWindow, nullptr);
    EXPECT_NE(theStationEditor, nullptr);
    EXPECT_NE(theUpdateNotice, nullptr);
    EXPECT_NE(theAboutWindow, nullptr);
    EXPECT_TRUE(mainWindow_->isVisible());
}

TEST_F(StartupTest, ProxyTextIsTheFirstLineOrADotWithoutAFile) {
    const struct {
        const char* name;
        const char* file; // nullptr: no proxy.txt
        const char* proxy;
    } cases[] = {
        {"absent", nullptr, "."},
        {"dot then address", ".\r\n10.0.0.1:3128\r\n", "."},
        {"dot-prefixed address", ".10.0.0.1:3128\r\n", ".10.0.0.1:3128"},
        {"address, LF only", "user:pw@127.0.0.1:3128\nignored\n", "user:pw@127.0.0.1:3128"},
        {"empty first line", "\r\nproxy:1\r\n", ""},
        {"no line end", "socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080"},
    };
    // The fixture's own SetUp and TearDown run only once around the whole loop. Each case
    // therefore resets the state, clears the captured errors and calls TearDown at its end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPlayerState();
        errors_.clear();
        ProgramDirFixture dir("startup-proxy");
        if (c.file)
            write(dir.path() / "proxy.txt", c.file);
        start();
        EXPECT_TRUE(errors_.isEmpty());
        // Only the first line is kept, without its CR or LF. A first line that is a dot is taken
        // literally, not skipped, and an empty first line gives an empty text.
        EXPECT_EQ(text(State().ProxyText), c.proxy);
        // Destroys this case's windows and clears the hook before the next case builds new ones.
        TearDown();
    }
}

TEST_F(StartupTest, LongProxyTextIsCutToTheBuffer) {
    ProgramDirFixture dir("startup-proxy-long");
    // 300 characters of 'p' and then CRLF: only the first 199 are kept, so the cut happens at the
    // buffer long before the line end.
    write(dir.path() / "proxy.txt", std::string(300, 'p') + "\r\n");
    start();
    EXPECT_EQ(text(State().ProxyText), std::string(199, 'p'));
}

TEST_F(StartupTest, ThumbsDbIsDeletedBeforeTheScan) {
    ProgramDirFixture dir("startup-thumbs");
    write(dir.path() / "Stations" / "thumbs.db", "x");
    start();
    EXPECT_FALSE(fs::exists(dir.path() / "Stations" / "thumbs.db"));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

namespace {
// Builds config.txt as alternating key and value lines, each ended by CRLF. Values match keys by
// position only; i % 7 would wrap a list longer than seven back to the first key. For {"0", "1"}
// the result is "check_updates\r\n0\r\nopen_last\r\n1\r\n".
std::string ConfigFile(const std::vector<std::string>& values) {
    const char* keys[] = {"check_updates", "open_last", "start_volume", "last_number",
                          "autorun",       "buffer",    "equalizer"};
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out += std::string(keys[i % 7]) + "\r\n" + values[i] + "\r\n";
    return out;
}
} // namespace

// Unknown files and a subfolder in Stations are only reported on stderr and raise no box.
// Thumbs.db differs from thumbs.db only in case and is still deleted, while THUMBS.DB.bak is no
// match and is just skipped.
TEST_F(StartupTest, StrayEntriesInStationsNeverStopStartUp) {
    ProgramDirFixture dir("startup-strays");
    const fs::path stations = dir.path() / "Stations";
    write(stations / "readme.txt", "notes");
    write(stations / "Thumbs.db", "x");
    write(stations / "THUMBS.DB.bak", "x");
    fs::create_directories(stations / "covers");
    // In key order: no update check, no reopening, volume 64, last station -1, no autorun, buffer
    // 4, equalizer off.
    write(dir.path() / "config.txt", ConfigFile({"0", "0", "64", "-1", "0", "4", "0"}));
    // stderr is captured only around start(), so the skip reports can be searched afterwards.
    testing::internal::CaptureStderr();
    start();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
    EXPECT_FALSE(fs::exists(stations / "Thumbs.db"));
    EXPECT_NE(said.find("skipped \"readme.txt\""), std::string::npos) << said;
    EXPECT_NE(said.find("skipped \"covers\""), std::string::npos) << said;
    EXPECT_NE(said.find("skipped \"THUMBS.DB.bak\""), std::string::npos) << said;
    // The shipped twelve stations are all there and the steps after the scan ran.
    const PlayerState& s = State();
    EXPECT_EQ(s.StationCount, 12);
    EXPECT_EQ(s.ImportCount, 1);
    EXPECT_EQ(s.StatusReceiver.load(), static_cast<QObject*>(&mainWindow_->player()));
    EXPECT_EQ(s.StartVolume, 64);
    EXPECT_EQ(mainWindow_->volumeSlider->value(), 64);
    // The buffer setting is given in seconds and stored in milliseconds: 4 becomes 4000.
    EXPECT_EQ(s.BufferMs, 4000);
}

TEST_F(StartupTest, TheLastStationIsOpenedBeforeTheWindowShowsAndConnectsAfterAllFiveExist) {
    const struct {
        const char* name;
        const char* favourites; // nullptr: no favs.txt
        const char* star;
        const char* hint;
    } cases[] = {
        {"a favourite", "1\r\n3\r\n", "fav.png", "Remove from favourites"},
        {"not a favourite", "1\r\n", "notfav.png", "Add to favourites"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPlayerState();
        ProgramDirFixture dir("startup-open-last");
        // Station file lines: address, title, then a third value. This is the station reopened,
        // because open_last is 1 and last_number is 3.
        write(dir.path() / "Stations" / "play3.txt", "http://127.0.0.1:1/last\r\nLast Station\r\n0\r\n");
        write(dir.path() / "favs.txt", c.favourites);
        // In key order: no update check, reopen the last station, volume 30, last station 3, no
        // autorun, buffer 3, equalizer off.
        write(dir.path() / "config.txt", ConfigFile({"0", "1", "30", "3", "0", "3", "0"}));
        // start() is not used here, so this hook sends every box, error or not, to errors_.
        SetMessageBoxHookForTesting([this](const QString& text, bool) { errors_.append(text); });

        // The windows are created one by one, as the program entry does; the station's report may
        // only reach the label once the event loop runs, after the last of them.
        mainWindow_ = std::make_unique<MainWindow>();
        QStringList shown;
        bool allWindowsWhenConnecting = false;
        // Records every caption. At the moment "Connection..." appears, it also notes whether
        // AboutWindow, the last window made, already exists.
        QObject::connect(mainWindow_->nowPlaying, &ShadowLabel::captionChanged, [&](const QString& t) {
            shown.append(t);
            if (t == "Connection...")
                allWindowsWhenConnecting = theAboutWindow != nullptr;
        });
        // Right after MainWindow's constructor the station is already open: title, current number,
        // enabled buttons and star are set, but the connection caption has not appeared yet.
        EXPECT_EQ(mainWindow_->stationTitle->text(), "Last Station");
        EXPECT_NE(mainWindow_->nowPlaying->text(), "Connection...");
        EXPECT_EQ(State().CurrentStation, 3);
        EXPECT_TRUE(mainWindow_->recordButton->isEnabled());
        EXPECT_TRUE(mainWindow_->playButton->isEnabled());
        EXPECT_TRUE(mainWindow_->stopButton->isEnabled());
        EXPECT_EQ(mainWindow_->favouriteStar->hint(), c.hint);
        EXPECT_EQ(State().CurrentIsFavourite, std::string(c.star) == "fav.png" ? 1 : 0);
        // The star's picture is compared pixel by pixel with the image file of that name in the
        // program folder.
        EXPECT_EQ(mainWindow_->favouriteStar->picture().toImage(),
                  QPixmap((dir.path() / c.star).c_str()).toImage());
        options_ = std::make_unique<OptionsWindow>();
        editor_ = std::make_unique<StationEditor>();
        updateNotice_ = std::make_unique<UpdateNotice>();
        // Still no caption after three more windows, because the caption change waits for the
        // event loop.
        EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
        about_ = std::make_unique<AboutWindow>();
        mainWindow_->show();
        EXPECT_EQ(mainWindow_->stationTitle->text(), "Last Station");
        // Polls the event loop in 10 ms passes for at most ten seconds, stopping as soon as the
        // caption is seen.
        QElapsedTimer t;
        t.start();
        while (!shown.contains("Connection...") && t.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(shown.contains("Connection...")) << shown.join(" | ").toStdString();
        EXPECT_TRUE(allWindowsWhenConnecting);
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
        TearDown();
    }
}

// The program's own order: the tray icon after the first frame, the four secondary windows only
// at the first click that needs one, all four then, once. Options opens filled from the settings
// as one made at start would.
TEST_F(StartupTest, TheProgramMakesTheSecondaryWindowsAtTheirFirstNeed) {
    ProgramDirFixture dir("startup-first-need");
    write(dir.path() / "config.txt", ConfigFile({"0", "0", "30", "0", "0", "3", "1"})); // equalizer on
    SetMessageBoxHookForTesting([this](const QString& text, bool) { errors_.append(text); });
    // With WindowFirst only the main window is built here. finishStart() runs after show(), and
    // the secondary members stay null until something needs one.
    ProgramWindows windows(ProgramWindows::Start::WindowFirst);
    windows.main->show();
    windows.finishStart();
    auto secondary = [&] {
        return std::vector<QWidget*>{windows.options.get(), windows.editor.get(), windows.updateNotice.get(),
                                     windows.about.get()};
    };
    // Neither the members nor the global options pointer are set before the first need.
    EXPECT_EQ(secondary(), std::vector<QWidget*>(4, nullptr));
    EXPECT_EQ(theOptionsWindow, nullptr);
    windows.main->openStationEditor(); // no station is open: the editor is placed, not shown
    const auto made = secondary();
    // A single need makes all four windows at once, and the global pointers refer to the same
    // objects the members hold.
    EXPECT_EQ(std::count(made.begin(), made.end(), nullptr), 0);
    EXPECT_EQ(theOptionsWindow, windows.options.get());
    EXPECT_EQ(theAboutWindow, windows.about.get());

    bool ticked = false;
    // The zero-delay timer fires while openOptions is still running, since ticked is checked right
    // after that call returns. It reads the equalizer box and then hides the window.
    QTimer::singleShot(0, [&] {
        ticked = theOptionsWindow->equalizerBox->isChecked();
        theOptionsWindow->hide();
    });
    windows.main->openOptions();
    EXPECT_TRUE(ticked);
    // Opening options reuses the four windows made at the first need rather than building new
    // ones.
    EXPECT_EQ(secondary(), made); // made once
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
    SetMessageBoxHookForTesting({});
}

TEST_F(StartupTest, LastNumberZeroFailsWithFileNotFound) {
    ProgramDirFixture dir("startup-last-zero");
    // Reopening is on with last_number 0, which ends in one File not found box, no open station,
    // play disabled and the idle title.
    write(dir.path() / "config.txt", ConfigFile({"0", "1", "30", "0", "0", "3", "0"}));
    start();
    EXPECT_EQ(errors_, QStringList{"File not found"});
    EXPECT_EQ(State().CurrentStation, 0);
    EXPECT_FALSE(mainWindow_->playButton->isEnabled());
    EXPECT_EQ(mainWindow_->stationTitle->text(), "Tembrik - Free Radio Gadget!");
}

TEST_F(StartupTest, SettingsAreReadByLinePosition) {
    const struct {
        const char* name;
        std::string file;  // empty: no config.txt
        const char* error; // nullptr: none
        // slider is the volume slider's expected position. It differs from startVolume when the
        // value is clamped to 100, or when reading failed and the slider stays at 25.
        int checkUpdates, openLast, startVolume, currentStation, autostart, bufferMs, equalizer, slider;
        bool updateTimer;
    } cases[] = {
        {"shipped", ConfigFile({"0", "0", "25", "-1", "0", "3", "0"}), nullptr, 0, 0, 25, -1, 0, 3000, 0, 25,
         false},
        {"all on", ConfigFile({"1", "1", "70", "-1", "1", "5", "1"}), nullptr, 1, 1, 70, -1, 1, 5000, 1, 70,
         true},
        {"flags other than 0 are on", ConfigFile({"00", "", "40", "-1", "1 ", "0", "2"}), nullptr, 1, 1, 40,
         -1, 1, 0, 2, 40, true},
        {"junk station ignored when not reopening", ConfigFile({"0", "0", "10", "seven", "0", "45", "0"}),
         nullptr, 0, 0, 10, -1, 0, 45000, 0, 10, false},
        {"volume beyond the slider is clamped", ConfigFile({"0", "0", "250", "-1", "0", "3", "0"}), nullptr,
         0, 0, 250, -1, 0, 3000, 0, 100, false},
        {"no config.txt", "", "File not found", 0, 0, 0, 0, 0, 0, 0, 25, false},
        {"number with a trailing blank", ConfigFile({"1", "0", "30 ", "-1", "0", "3", "0"}),
         "'30 ' is not a valid integer value", 1, 0, 0, 0, 0, 0, 0, 25, false},
        {"short file", "check_updates\r\n1\r\nopen_last\r\n0\r\nstart_volume\r\n",
         "'' is not a valid integer value", 1, 0, 0, 0, 0, 0, 0, 25, false},
        {"bad buffer stops before the equalizer", ConfigFile({"0", "0", "60", "-1", "1", "x", "1"}),
         "'x' is not a valid integer value", 0, 0, 60, -1, 1, 0, 0, 25, false},
    };
    // A parse error stops the settings read at that line. Values read before it are kept and later
    // ones keep their reset values, e.g. "bad buffer" keeps 60 and autorun 1 but leaves the
    // equalizer at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPlayerState();
        errors_.clear();
        ProgramDirFixture dir("startup-config");
        // config.txt is removed first so the no-file case really has none; every other case writes
        // a new one.
        std::filesystem::remove(dir.path() / "config.txt");
        if (!c.file.empty())
            write(dir.path() / "config.txt", c.file);
        start();
        if (c.error) {
            ASSERT_EQ(errors_.size(), 1);
            EXPECT_EQ(errors_.front().toStdString(), c.error);
        } else {
            EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
        }
        const PlayerState& s = State();
        EXPECT_EQ(s.CheckUpdates, c.checkUpdates);
        // OpenLast is compared as a truth value. The flags compared directly keep their number
        // instead, e.g. equalizer "2" is stored as 2.
        EXPECT_EQ(s.OpenLast, c.openLast == 1);
        EXPECT_EQ(s.StartVolume, c.startVolume);
        EXPECT_EQ(s.CurrentStation, c.currentStation);
        EXPECT_EQ(s.AutostartEnabled, c.autostart);
        EXPECT_EQ(s.BufferMs, c.bufferMs);
        EXPECT_EQ(s.EqualizerEnabled, c.equalizer);
        EXPECT_EQ(mainWindow_->volumeSlider->value(), c.slider);
        // The update-check timer runs only when check_updates was read as on.
        EXPECT_EQ(mainWindow_->updateCheckTimer->isActive(), c.updateTimer);
        TearDown();
    }
}
