// config.txt as the two writers leave it: the close image (or the tray menu's exit item) and "Apply"
// in the Options window; what the next start reads back; the autostart entries each writer keeps;
// and failures that must leave the old file byte for byte.
#include "FileSizeLimit.h"
#include "SettingsFixture.h"

#include "app/PlayerState.h"
#include "settings/RunEntry.h"
#include "tembrik/platform/Autostart.h"
#include "tembrik/platform/ProgramDir.h"
#include "ui/widgets/SkinSlider.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>

#include <iostream>
#include <sys/mount.h>

namespace fs = std::filesystem;

using SettingsWritersTest = SettingsFixture;

namespace {
// One row of live settings for the close-image cases, in the order the cases list them; openLast
// stays an int here and becomes a bool only in Set.
struct Settings {
    int checkUpdates, openLast, autostart, bufferMs, equalizer, station;
};
// Writes a row straight into the shared PlayerState. OpenLast is true only for exactly 1, so a 2
// would come out false. The volume is not part of the row; each case sets it through the main
// window's slider.
void Set(const Settings& v) {
    PlayerState& s = State();
    s.CheckUpdates = v.checkUpdates;
    s.OpenLast = v.openLast == 1;
    s.AutostartEnabled = v.autostart;
    s.BufferMs = v.bufferMs;
    s.EqualizerEnabled = v.equalizer;
    s.CurrentStation = v.station;
}
} // namespace

// The file column lists the expected config.txt values in file order: check updates, open last,
// volume, station, autostart, buffer in whole seconds, equalizer. In the typical row, BufferMs
// 3000 is written as 3 and the slider's 25 as the volume, which gives 1|1|25|-1|0|3|0.
TEST_F(SettingsWritersTest, TheCloseImageWritesTheLiveSettingsAndTheNextStartReadsThemBack) {
    const struct {
        const char* name;
        Settings set;
        int volume;
        const char* file;
        // Every case expects -1 here, including the rows that wrote a station of 7 or 0.
        int readStation; // as the next start reads it
    } cases[] = {
        {"typical", {1, 1, 0, 3000, 0, -1}, 25, "1|1|25|-1|0|3|0", -1},
        {"open_last off keeps the station but the next start ignores it",
         {0, 0, 0, 5000, 1, 7},
         60,
         "0|0|60|7|0|5|1",
         -1},
        {"equalizer 2 is written as read", {0, 0, 0, 3000, 2, -1}, 25, "0|0|25|-1|0|3|2", -1},
        {"buffer of 45 s from the file", {0, 0, 0, 45000, 0, -1}, 25, "0|0|25|-1|0|45|0", -1},
        {"no station chosen yet", {0, 0, 0, 0, 0, 0}, 0, "0|0|0|0|0|0|0", -1},
        {"autostart on", {0, 0, 1, 1000, 0, -1}, 100, "0|0|100|-1|1|1|0", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        Set(c.set);
        // The volume goes through the slider rather than PlayerState, so the written value is
        // whatever the slider holds.
        mainWindow_->volumeSlider->setValue(c.volume);
        mainWindow_->closeProgram();
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
        // A close that wrote the file hides the window; in the failed writes below, the window
        // stays visible instead.
        EXPECT_FALSE(mainWindow_->isVisible()); // closed
        // The pipe-separated row is split into the seven strings that configText turns into the
        // whole file, which is then compared byte for byte.
        const QStringList v = QString(c.file).split('|');
        std::vector<std::string> values;
        for (const auto& x : v)
            values.push_back(x.toStdString());
        EXPECT_EQ(bytesOf(config()), configText(values));

        // restart reads back the file just written, so each check below tests the round trip
        // against the values Set put in.
        restart();
        const PlayerState& s = State();
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
        EXPECT_EQ(s.CheckUpdates, c.set.checkUpdates);
        EXPECT_EQ(s.OpenLast, c.set.openLast == 1);
        EXPECT_EQ(s.AutostartEnabled, c.set.autostart);
        EXPECT_EQ(s.BufferMs, c.set.bufferMs);
        EXPECT_EQ(s.EqualizerEnabled, c.set.equalizer);
        EXPECT_EQ(s.CurrentStation, c.readStation);
        EXPECT_EQ(mainWindow_->volumeSlider->value(), c.volume);
        // Dropping both windows and the state means the next case's start() inherits nothing from
        // this one.
        options_.reset();
        mainWindow_.reset();
        ResetPlayerState();
    }
}

// A start-up that stopped at a failure read only the settings before it. The close writes the
// unread ones back as the file has them, unless the user changed them since, and an unread autorun
// leaves the autostart entry as it is.
TEST_F(SettingsWritersTest, ACloseAfterAFailedStartKeepsTheSettingsItDidNotRead) {
    // file is what config.txt holds before start-up, error is the single message start-up must
    // report, and written is what the close must leave.
    const struct {
        const char* name;
        std::vector<std::string> file;
        const char* error;
        // With the change, the written volume goes from "30 " to 55 and autostart from 0 to 1,
        // while station, buffer and equalizer stay as the file had them.
        bool change; // the user sets the volume to 55 and ticks "Autostart" after start-up
        std::vector<std::string> written;
        // Only the first case keeps the entry: its start stopped at the volume, so the file's
        // autostart value of 1 was never read.
        bool entryKept;
    } cases[] = {
        {"a start volume with a trailing blank",
         {"1", "1", "30 ", "7", "1", "5", "1"},
         "'30 ' is not a valid integer value",
         false,
         {"1", "1", "30 ", "7", "1", "5", "1"},
         true},
        {"the last station's file missing",
         {"0", "1", "40", "999", "0", "5", "1"},
         "File not found",
         false,
         {"0", "1", "40", "999", "0", "5", "1"},
         false},
        {"changed after the failure",
         {"1", "1", "30 ", "7", "0", "5", "1"},
         "'30 ' is not a valid integer value",
         true,
         {"1", "1", "55", "7", "1", "5", "1"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors_.clear();
        put(config(), configText(c.file));
        // The user's own close-time entry is planted before start, so the case can tell whether
        // the close touched it.
        fs::create_directories(entry(CloseRunValueName).parent_path());
        put(entry(CloseRunValueName), "the user's own entry\n");
        start();
        // Exactly the case's one error is expected; clearing it afterwards keeps it out of the
        // close check below.
        EXPECT_EQ(errors_, QStringList{c.error});
        errors_.clear();
        if (c.change) {
            mainWindow_->volumeSlider->setValue(55);
            whileOpen([&] { options_->autostartBox->click(); });
        }
        mainWindow_->closeProgram();
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
        EXPECT_EQ(bytesOf(config()), configText(c.written));
        if (c.entryKept) {
            EXPECT_EQ(bytesOf(entry(CloseRunValueName)), "the user's own entry\n");
        } else {
            // This only asserts that the user's text is gone, whether the entry was rewritten or
            // removed.
            EXPECT_NE(bytesOf(entry(CloseRunValueName)), "the user's own entry\n");
        }
        options_.reset();
        mainWindow_.reset();
        ResetPlayerState();
    }
}

TEST_F(SettingsWritersTest, TheTrayMenusExitWritesLikeTheCloseImageAndMutedMeansVolumeZero) {
    start();
    mainWindow_->volumeSlider->setValue(70);
    // Muting after setting 70 makes the file hold 0: the expected bytes show the key start_volume
    // on its own CRLF line, followed by the value.
    mainWindow_->toggleMute(); // mute
    mainWindow_->exitItem->trigger();
    EXPECT_FALSE(mainWindow_->isVisible());
    EXPECT_NE(bytesOf(config()).find("start_volume\r\n0\r\n"), std::string::npos);
}

TEST_F(SettingsWritersTest, ApplyWritesTheWindowsControlsAndTheBands) {
    start();
    // Apply writes this 0 station as -1 below, whereas the close image wrote a 0 station as "0".
    State().CurrentStation = 0; // nothing opened since start-up
    State().CheckUpdates = 0;
    mainWindow_->volumeSlider->setValue(40);
    whileOpen([&] {
        // Each click toggles its box from the start-up state, so check updates, autostart and
        // equalizer all come out 1; the buffer slider's 7 is written as 7 and read back as 7000
        // ms.
        options_->checkUpdatesBox->click();
        options_->autostartBox->click();
        options_->equalizerBox->click();
        options_->bufferSlider->setValue(7);
        options_->bandSliders[0]->setValue(0);
        options_->bandSliders[9]->setValue(30);
        options_->applyButton->click();
        // A successful Apply leaves the button disabled.
        EXPECT_FALSE(options_->applyButton->isEnabled());
    });
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
    EXPECT_EQ(bytesOf(config()), configText({"1", "0", "40", "-1", "1", "7", "1"}));
    // Ten CRLF lines, one per band: band 0 set to 0, band 9 set to 30, and the eight untouched
    // bands at 15.
    EXPECT_EQ(bytesOf(dir() / "equalizer.txt"),
              "0\r\n15\r\n15\r\n15\r\n15\r\n15\r\n15\r\n15\r\n15\r\n30\r\n");
    EXPECT_EQ(State().EqualizerBands[0], 0);
    EXPECT_EQ(State().CheckUpdates, 1);
    EXPECT_FALSE(State().OpenLast);
    EXPECT_EQ(State().EqualizerEnabled, 1);

    // The Apply entry starts this very executable, whose path holds a space and a quote.
    ASSERT_TRUE(fs::exists(entry(ApplyRunValueName)));
    // Apply writes only its own entry; the close-time entry is written only by a close with the
    // box ticked.
    EXPECT_FALSE(fs::exists(entry(CloseRunValueName)));
    const fs::path exe = tembrik::platform::programExecutable();
    // The executable path holds a space and a quote, so the Exec line is compared with
    // desktopExecValue of that path rather than with the raw path.
    EXPECT_NE(exe.string().find(" \"q\""), std::string::npos);
    EXPECT_NE(
        bytesOf(entry(ApplyRunValueName)).find("\nExec=" + tembrik::platform::desktopExecValue(exe) + "\n"),
        std::string::npos)
        << bytesOf(entry(ApplyRunValueName));

    // A later start reads back what the window showed.
    restart();
    const PlayerState& s = State();
    EXPECT_EQ(s.CheckUpdates, 1);
    EXPECT_FALSE(s.OpenLast);
    EXPECT_EQ(s.CurrentStation, -1);
    EXPECT_EQ(s.AutostartEnabled, 1);
    // The 7 seconds in the file come back as 7000 ms.
    EXPECT_EQ(s.BufferMs, 7000);
    EXPECT_EQ(s.EqualizerEnabled, 1);
    EXPECT_EQ(s.EqualizerBands[9], 30);
    EXPECT_EQ(mainWindow_->volumeSlider->value(), 40);
}

TEST_F(SettingsWritersTest, EachWriterKeepsItsOwnAutostartEntry) {
    start();
    // Ticked and applied, then closed with the box still ticked: both entries start the program.
    whileOpen([&] {
        options_->autostartBox->click();
        options_->applyButton->click();
    });
    mainWindow_->closeProgram();
    EXPECT_TRUE(fs::exists(entry(ApplyRunValueName)));
    EXPECT_TRUE(fs::exists(entry(CloseRunValueName)));
    // Both writers produce identical entry contents; only the entries' names differ.
    EXPECT_EQ(bytesOf(entry(ApplyRunValueName)), bytesOf(entry(CloseRunValueName)));

    // Unticked and closed without "Apply": only the close-time entry goes.
    restart();
    // The ticked box came back from the file, and unticking it changes AutostartEnabled at once,
    // before any Apply.
    EXPECT_EQ(State().AutostartEnabled, 1);
    whileOpen([&] { options_->autostartBox->click(); });
    EXPECT_EQ(State().AutostartEnabled, 0);
    mainWindow_->closeProgram();
    // The close removes only its own entry and leaves the one written by Apply alone.
    EXPECT_FALSE(fs::exists(entry(CloseRunValueName)));
    EXPECT_TRUE(fs::exists(entry(ApplyRunValueName)));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

namespace {
// A 16 KiB file system filled to the last block, where root cannot write either. Empty when this
// process may not mount.
class FullTmpfs {
public:
    // The mount point must exist before mounting. mounted_ records only a zero return, so any
    // failure, such as lacking the right to mount, leaves it false.
    explicit FullTmpfs(const fs::path& at) : at_(at) {
        fs::create_directories(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=16k") == 0;
    }
    // Unmounts only what this object mounted, then removes the folder with the error_code
    // overload, so the destructor never throws.
    ~FullTmpfs() {
        if (mounted_)
            ::umount(at_.c_str());
        std::error_code ec;
        fs::remove_all(at_, ec);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};
} // namespace

TEST_F(SettingsWritersTest, AFailedWriteLeavesTheOldFileAndShowsTheError) {
    // The trailing line is not one of the settings, so a rewrite made with configText would not
    // reproduce it; the byte-for-byte check then catches any rewrite, even one with the same
    // values.
    const std::string old = configText({"1", "0", "33", "-1", "0", "4", "0"}) + "trailing line kept\r\n";
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"disk full part-way", "File too large"},
        {"full tmpfs", "Disk full"},
        {"new file refused", "File access denied"},
        {"autostart refused", "Failed to set data for '%1'"},
    };
    // Each failure runs once through the close image and once through Apply.
    for (const bool apply : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (apply ? " (Apply)" : " (close)"));
            errors_.clear();
            put(config(), old);
            start();
            // Files are checked where the program reads them: dir() normally, the small tmpfs in
            // the full-tmpfs case.
            fs::path where = dir();
            std::unique_ptr<FullTmpfs> tmpfs;
            if (std::string(c.name) == "full tmpfs") {
                tmpfs = std::make_unique<FullTmpfs>(dir() / "small");
                if (!tmpfs->mounted()) {
                    options_.reset();
                    mainWindow_.reset();
                    // Mounting needs root; the file size limit fails the same write part-way.
                    std::cout << "no right to mount a tmpfs: case skipped\n";
                    continue;
                }
                where = dir() / "small";
                // The copies go in before the filler; at four times the 16 KiB size, the filler
                // takes whatever free blocks remain.
                put(where / "config.txt", old);
                put(where / "equalizer.txt", bytesOf(dir() / "equalizer.txt"));
                put(where / "filler", std::string(64 * 1024, 'x')); // fills it: the write is cut short
                tembrik::platform::setProgramDirForTesting(where);
            }
            // A folder named config.txt.new takes that file's name, so the writer cannot create
            // it.
            if (std::string(c.name) == "new file refused")
                fs::create_directory(dir() / "config.txt.new");
            // With autostart on, the writer must write an entry, but a plain file sits at
            // xdg/autostart where the entry's folder belongs.
            if (std::string(c.name) == "autostart refused") {
                State().AutostartEnabled = 1;
                fs::create_directories(dir() / "xdg");
                put(dir() / "xdg" / "autostart", "a file where the folder belongs");
            }
            // Both values are taken before the attempt, so the checks afterwards can compare
            // against them.
            const std::string bands = bytesOf(where / "equalizer.txt");
            const int checkUpdates = State().CheckUpdates;
            {
                std::unique_ptr<FileSizeLimit> limit;
                // The 40-byte cap cuts off any config write that runs longer than 40 bytes.
                if (std::string(c.name) == "disk full part-way")
                    limit = std::make_unique<FileSizeLimit>(40);
                if (apply) {
                    whileOpen([&] {
                        // In the refused-autostart case the box is ticked if start-up left it
                        // clear, so that Apply has an entry to write.
                        if (!options_->autostartBox->isChecked() &&
                            std::string(c.name) == "autostart refused")
                            options_->autostartBox->click();
                        options_->checkUpdatesBox->click();
                        options_->bandSliders[4]->setValue(2);
                        options_->applyButton->click();
                        // The button is disabled here too, even though the write failed.
                        EXPECT_FALSE(options_->applyButton->isEnabled());
                    });
                } else {
                    mainWindow_->closeProgram();
                }
            }
            ASSERT_EQ(errors_.size(), 1);
            QString error = c.error;
            error.replace("%1", apply ? ApplyRunValueName : CloseRunValueName);
            EXPECT_EQ(errors_.front(), error);
            EXPECT_EQ(bytesOf(where / "config.txt"), old);
            // A failed Apply leaves the bands file and band 4's in-memory 15 alone, while
            // CheckUpdates keeps the toggle the box's handler made at click time.
            if (apply) {
                EXPECT_EQ(bytesOf(where / "equalizer.txt"), bands); // the bands are not saved
                EXPECT_EQ(State().EqualizerBands[4], 15);
                EXPECT_EQ(State().CheckUpdates, checkUpdates == 1 ? 0 : 1); // the box's own handler
            } else {
                EXPECT_TRUE(mainWindow_->isVisible()); // the program goes on
            }
            // The program dir is restored and the windows are dropped before the tmpfs is
            // unmounted. The leftover folder and the xdg tree are then removed, so the next case
            // starts clean.
            tembrik::platform::setProgramDirForTesting(dir());
            options_.reset();
            mainWindow_.reset();
            tmpfs.reset();
            fs::remove_all(dir() / "config.txt.new");
            fs::remove_all(dir() / "xdg");
            ResetPlayerState();
        }
    }
}
