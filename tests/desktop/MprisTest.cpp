// The player on a session bus of the test's own, driven and read the way a desktop does it:
// playerctl and dbus-send as separate processes, while this GUI thread answers the bus.
#include "PrivateBus.h"
#include "ProgramDirFixture.h"
#include "TestAudio.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"
#include "desktop/MprisService.h"
#include "playback/AudioApi.h"
#include "playback/StreamWorker.h"
#include "ui/ErrorBox.h"
#include "ui/MainWindow.h"
#include "ui/widgets/ShadowLabel.h"
#include "ui/widgets/SkinSlider.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QUrl>

#include <fstream>
#include <random>

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Returns an empty string when the variable is unset, which is how the fixture checks below tell a
// missing local radio station or sound server.
QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

// Answers the GUI thread's events (the player lives there) until pred holds or ms pass.
template <typename Pred> bool WaitFor(Pred pred, int ms = 20000) {
    // The player's objects live on this thread, so bus calls from child processes are answered
    // only while this loop runs; each pass handles events for up to 10 ms.
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // The predicate is checked once more after the timeout, so a condition that becomes true on
    // the last pass still counts.
    return pred();
}

// Runs a command to its end while the bus keeps being answered; its standard output, trimmed.
QString RunCommand(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    // Each poll blocks in waitForFinished for at most 5 ms and then lets WaitFor process events. A
    // plain blocking wait would stop this thread from answering the player's bus, and a playerctl
    // call on that bus could then wait for the full timeout.
    WaitFor([&] { return p.state() == QProcess::NotRunning || p.waitForFinished(5); });
    // After WaitFor's 20-second limit the child is killed, so no command outlives the test.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
    }
    // A crash or kill reports -1 rather than a meaningless exit code.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Trimming drops the trailing newline, so playerctl's "Playing\n" compares equal to "Playing".
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// dbus-send to the player's object, as a desktop without playerctl would call it.
QString Send(const QStringList& args, int* exitCode = nullptr) {
    // --print-reply=literal prints reply values without their type signatures; args begin with the
    // interface-qualified method name, e.g. "org.mpris.MediaPlayer2.Raise".
    return RunCommand("dbus-send",
                      QStringList{"--session", "--print-reply=literal",
                                  "--dest=org.mpris.MediaPlayer2.tembrik", "/org/mpris/MediaPlayer2"} +
                          args,
                      exitCode);
}

QString Ctl(const QStringList& args) {
    // -p tembrik limits playerctl to the player's bus name, so no other player on the bus answers.
    return RunCommand("playerctl", QStringList{"-p", "tembrik"} + args);
}

// playerctl --follow: prints a property again each time the player announces a change of it.
class Follower {
public:
    explicit Follower(const QStringList& args) {
        // --follow keeps the process running; it prints only when the player announces a change,
        // and the destructor kills it.
        p_.start("playerctl", QStringList{"-p", "tembrik", "--follow"} + args);
        p_.waitForStarted(5000);
    }
    ~Follower() {
        p_.kill();
        p_.waitForFinished(2000);
    }
    bool Saw(const QString& line) {
        return WaitFor([&] {
            // Output is read on each poll and kept in lines_, so a later Saw also matches a line
            // printed before it was called.
            lines_ += QString::fromUtf8(p_.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            return lines_.contains(line);
        });
    }
    QString Lines() const { return lines_.join(" | "); }

private:
    QProcess p_;
    QStringList lines_;
};

// Each station file holds the URL, the title and "0" on CRLF lines; n = 2 gives play2.txt.
void WriteStation(const std::filesystem::path& dir, int n, const std::string& url, const std::string& title) {
    std::ofstream(dir / ("play" + std::to_string(n) + ".txt"), std::ios::binary) << url << "\r\n"
                                                                                 << title << "\r\n0\r\n";
}

bool SetTitle(const QString& mount, const QString& song) {
    // The song text is percent-encoded so that spaces and Cyrillic letters reach the Icecast admin
    // call intact.
    const QString url =
        Env("TEMBRIK_ICECAST_URL") + "/admin/metadata?mount=" + mount +
        "&mode=updinfo&charset=UTF-8&song=" + QString::fromUtf8(QUrl::toPercentEncoding(song));
    int rc = -1;
    // With -f, an HTTP error status gives a nonzero exit code, so the function returns true only
    // when the server accepted the update.
    RunCommand("curl",
               {"-s", "-f", "-o", "/dev/null", "--max-time", "5", "-u", Env("TEMBRIK_ICECAST_ADMIN"), url},
               &rc);
    return rc == 0;
}

// The media controls act on the window as the program wires them.
desktop::WindowActions Actions(MainWindow& window) {
    // The lambdas hold a reference to the window, so the service must be destroyed before the
    // window; TearDown resets mpris first for this reason.
    return {
        .raise = [&window] { window.bringUp(); },
        .quit = [&window] { window.closeProgram(); },
        .openShownGridCell = [&window](int column, int row) { window.openShownGridCell(column, row); },
    };
}

} // namespace

class Mpris : public ::testing::Test {
protected:
    // Three stations of the local radio station's mounts (or of nowhere, for the scripted engine).
    void SetUp() override {
        ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
        ResetPlayerState();
        // Only the on-the-air tests pass nullptr here instead of the scripted engine.
        playback::SetAudioForTesting(realEngine ? nullptr : &audio);
        // Every message box text is collected instead of shown; tests expect the list to stay
        // empty.
        SetMessageBoxHookForTesting([this](const QString& text, bool) { boxes.append(text); });
        const auto stations = dir.path() / "Stations";
        // Only the three images are kept, so the grid holds just the three stations written below,
        // and station 1 has an image for mpris:artUrl.
        for (const auto& entry : std::filesystem::directory_iterator(stations)) {
            const std::string name = entry.path().filename().string();
            if (name != "1.png" && name != "2.png" && name != "3.png")
                std::filesystem::remove(entry.path());
        }
        // Without the local radio station the stations point at a fixed local port, which is
        // enough for the scripted engine.
        const std::string base = Env("TEMBRIK_ICECAST_URL").isEmpty()
                                     ? "http://127.0.0.1:9"
                                     : Env("TEMBRIK_ICECAST_URL").toStdString();
        WriteStation(stations, 1, base + "/mp3", "Test FM One");
        WriteStation(stations, 2, base + "/aac", "Test FM Two");
        WriteStation(stations, 3, base + "/ogg", "Test FM Three");

        // The window is created after the station files are written, so it reads them at startup.
        form = std::make_unique<MainWindow>();
        form->show();
        QApplication::processEvents();
        ASSERT_TRUE(form->startupError().isEmpty()) << form->startupError().toStdString();
        mpris = std::make_unique<desktop::MprisService>(form->player(), Actions(*form), bus.Connect());
        // Grid changes are forwarded so that CanGoNext and CanPlay follow the shown grid.
        QObject::connect(form.get(), &MainWindow::gridsChanged, mpris.get(),
                         &desktop::MprisService::gridsChanged);
        ASSERT_EQ(mpris->busName(), "org.mpris.MediaPlayer2.tembrik");
    }
    void TearDown() override {
        // Playback is stopped and stream workers are drained before the service and window go, and
        // the scripted engine is replaced by the default test audio last.
        if (form)
            form->onStopClicked();
        WaitFor([] { return playback::WaitForStreamWorkers(std::chrono::milliseconds(0)); }, 10000);
        mpris.reset();
        form.reset();
        SetMessageBoxHookForTesting({});
        playback::SetAudioForTesting(&DefaultTestAudio());
    }
    QString Album() const { return form->stationTitle->text(); }

    bool realEngine = false;
    PrivateBus bus;
    ProgramDirFixture dir{"mpris"};
    FakeAudio audio;
    QStringList boxes;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<desktop::MprisService> mpris;
};

class MprisOnTheAir : public Mpris {
protected:
    // This is set in the constructor, so it is already true when SetUp picks the engine.
    MprisOnTheAir() { realEngine = true; }
};

TEST_F(MprisOnTheAir, TitleAndStatusFollowThePlayerAndPlayPauseStopsAndPlays) {
    if (Env("TEMBRIK_ICECAST_URL").isEmpty() || Env("PULSE_SERVER").isEmpty()) {
        if (Env("TEMBRIK_REQUIRE_FIXTURES") == "1")
            FAIL() << "fixture missing: the local radio station and sound server";
        GTEST_SKIP() << "needs the local radio station and sound server";
    }
    EXPECT_EQ(Ctl({"status"}), "Stopped");
    Follower titles({"metadata", "title"});
    Follower status({"status"});

    // A random number keeps the title distinct from earlier runs, and the Cyrillic word checks
    // UTF-8 on the way through.
    const QString first = QStringLiteral("MPRIS Первая %1").arg(std::random_device{}() % 100000);
    ASSERT_TRUE(SetTitle("/mp3", first));
    // Cell (0, 0) is station 1, the /mp3 mount whose title was just set.
    form->stationCellSelected(0, 0);
    // Other tests share the mount and may set its title meanwhile: say it again until it shows.
    bool seen = false;
    // This allows up to eight tries of 4 seconds each before the assertion fails.
    for (int attempt = 0; attempt < 8 && !seen; ++attempt) {
        seen = WaitFor([&] { return form->nowPlaying->text() == first; }, 4000);
        if (!seen)
            SetTitle("/mp3", first);
    }
    ASSERT_TRUE(seen) << form->nowPlaying->text().toStdString();
    EXPECT_EQ(Ctl({"metadata", "title"}), form->nowPlaying->text());
    EXPECT_EQ(Ctl({"metadata", "album"}), "Test FM One");
    EXPECT_EQ(Ctl({"metadata", "xesam:url"}), Env("TEMBRIK_ICECAST_URL") + "/mp3");
    // playerctl quotes an object path.
    EXPECT_EQ(Ctl({"metadata", "mpris:trackid"}), "'/tembrik/station/1'");
    // The art URL is the file URL of the station's own image in the program folder.
    EXPECT_EQ(
        Ctl({"metadata", "mpris:artUrl"}),
        QUrl::fromLocalFile(QString::fromStdString((dir.path() / "Stations" / "1.png").string())).toString());
    // Follower checks that the change was announced as a signal, not only readable on request.
    EXPECT_TRUE(titles.Saw(first)) << titles.Lines().toStdString();
    ASSERT_TRUE(status.Saw("Playing")) << status.Lines().toStdString();
    EXPECT_EQ(Ctl({"status"}), "Playing");

    // A title change at the station reaches the desktop as the window shows it.
    const QString second = QStringLiteral("MPRIS Second %1").arg(std::random_device{}() % 100000);
    // Here the title is set before every wait, since nothing has announced it yet.
    seen = false;
    for (int attempt = 0; attempt < 8 && !seen; ++attempt) {
        SetTitle("/mp3", second);
        seen = WaitFor([&] { return form->nowPlaying->text() == second; }, 4000);
    }
    ASSERT_TRUE(seen) << form->nowPlaying->text().toStdString();
    EXPECT_TRUE(titles.Saw(second)) << titles.Lines().toStdString();
    EXPECT_EQ(Ctl({"metadata", "title"}), second);

    Ctl({"stop"});
    EXPECT_EQ(Ctl({"status"}), "Stopped");
    Ctl({"play-pause"});
    EXPECT_TRUE(WaitFor([&] { return Ctl({"status"}) == "Playing"; })) << status.Lines().toStdString();
    Ctl({"play-pause"});
    EXPECT_EQ(Ctl({"status"}), "Stopped");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
}

TEST_F(Mpris, VolumeFollowsTheSliderBothWays) {
    Follower volume({"volume"});
    // A volume of 0.5 maps to slider position 50 of 0..100.
    Ctl({"volume", "0.5"});
    EXPECT_EQ(form->volumeSlider->value(), 50);
    EXPECT_EQ(form->volumeLabel->text(), "50");
    EXPECT_EQ(State().VolumePosition.load(), 50);

    form->volumeSlider->setValue(80);
    // playerctl prints the double with six decimals.
    EXPECT_EQ(Ctl({"volume"}), "0.800000");
    EXPECT_TRUE(volume.Saw("0.800000")) << volume.Lines().toStdString();

    // Values beyond the slider's ends stop at them.
    const auto set = [](const char* value) {
        // This goes through Properties.Set directly, so values outside 0..1 reach the player
        // unchanged.
        Send({"org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player", "string:Volume",
              value});
    };
    set("variant:double:1.7");
    EXPECT_EQ(form->volumeSlider->value(), 100);
    set("variant:double:-0.2");
    EXPECT_EQ(form->volumeSlider->value(), 0);
    EXPECT_EQ(form->volumeLabel->text(), "0");
}

TEST_F(Mpris, NextAndPreviousOpenTheNeighboursInTheShownGrid) {
    // Nothing opened yet: no station to play, and no metadata.
    EXPECT_EQ(Ctl({"metadata", "album"}), "");
    // With nothing open, next opens the first station of the shown grid.
    Ctl({"next"});
    EXPECT_EQ(Album(), "Test FM One");
    EXPECT_EQ(State().CurrentStation, 1);
    Ctl({"next"});
    EXPECT_EQ(Album(), "Test FM Two");
    EXPECT_EQ(Ctl({"metadata", "album"}), "Test FM Two");
    EXPECT_EQ(Ctl({"metadata", "xesam:url"}), QString::fromStdString(State().CurrentUrl.get()));
    Ctl({"previous"});
    // From station two, the first previous goes to station one and the second wraps to station
    // three.
    Ctl({"previous"});
    EXPECT_EQ(Album(), "Test FM Three") << "wraps from the first to the last";
    Ctl({"next"});
    EXPECT_EQ(Album(), "Test FM One") << "wraps from the last to the first";

    // With the favourites shown, their order counts.
    std::ofstream(dir.path() / "favs.txt", std::ios::binary) << "3\r\n1\r\n";
    // favs.txt lists stations 3 and 1 in that order, and next follows that order, not the station
    // numbers.
    form->showFavourites();
    Ctl({"next"});
    EXPECT_EQ(Album(), "Test FM Three");
    Ctl({"next"});
    EXPECT_EQ(Album(), "Test FM One");
    Ctl({"previous"});
    EXPECT_EQ(Album(), "Test FM Three");
    form->showAllStations();
    Ctl({"next"});
    EXPECT_EQ(Album(), "Test FM One");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
}

TEST_F(Mpris, CapabilitiesAreAnnouncedWhenTheyChange) {
    // The value is the last space-separated word of the literal reply, e.g. "true" or "Tembrik".
    const auto get = [](const char* interface, const char* property) {
        return Send({"org.freedesktop.DBus.Properties.Get", QStringLiteral("string:%1").arg(interface),
                     QStringLiteral("string:%1").arg(property)})
            .section(' ', -1);
    };
    EXPECT_EQ(get("org.mpris.MediaPlayer2", "Identity"), "Tembrik");
    EXPECT_EQ(get("org.mpris.MediaPlayer2", "DesktopEntry"), "tembrik");
    EXPECT_EQ(get("org.mpris.MediaPlayer2.Player", "CanPlay"), "false");
    EXPECT_EQ(get("org.mpris.MediaPlayer2.Player", "CanGoNext"), "true");
    EXPECT_EQ(get("org.mpris.MediaPlayer2.Player", "CanSeek"), "false");
    EXPECT_EQ(get("org.mpris.MediaPlayer2.Player", "CanControl"), "true");

    // An empty favourites grid shown: nowhere to go.
    std::ofstream(dir.path() / "favs.txt", std::ios::binary) << "";
    QProcess monitor;
    monitor.start("dbus-monitor", {"--session", "type='signal',member='PropertiesChanged'"});
    ASSERT_TRUE(monitor.waitForStarted(5000));
    QByteArray seen;
    // Waiting for NameAcquired ensures the monitor is on the bus before the change, so the
    // PropertiesChanged signal cannot be missed.
    WaitFor([&] { return (seen += monitor.readAllStandardOutput()).contains("NameAcquired"); }, 3000);
    form->showFavourites();
    EXPECT_EQ(get("org.mpris.MediaPlayer2.Player", "CanGoNext"), "false");
    EXPECT_TRUE(WaitFor([&] { return (seen += monitor.readAllStandardOutput()).contains("CanGoNext"); }))
        << seen.toStdString();
    // Selecting cell (1, 0) opens a station, which is what turns CanPlay true.
    form->stationCellSelected(1, 0);
    EXPECT_EQ(get("org.mpris.MediaPlayer2.Player", "CanPlay"), "true");
    EXPECT_TRUE(WaitFor([&] { return (seen += monitor.readAllStandardOutput()).contains("CanPlay"); }))
        << seen.toStdString();
    monitor.kill();
    monitor.waitForFinished(2000);
}

TEST_F(Mpris, RaiseBringsTheWindowBackFromTheTray) {
    // Without a tray host (this off-screen platform) hiding minimises instead; Raise undoes either.
    form->hideToTray();
    // Off-screen the window may be either hidden or minimised, so both count.
    ASSERT_TRUE(form->isHidden() || form->isMinimized());
    int rc = -1;
    // rc 0 means dbus-send got a reply without an error.
    Send({"org.mpris.MediaPlayer2.Raise"}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(form->isHidden());
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(Mpris, ASecondPlayerOnTheBusTakesANameOfItsOwn) {
    // A second connection to the same bus cannot own the name the first service holds, so the
    // second service must fall back to a name with the process id.
    QDBusConnection other =
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "other");
    {
        // The scope destroys the second service before its connection is closed.
        desktop::MprisService second(form->player(), Actions(*form), other);
        EXPECT_EQ(second.busName(), QStringLiteral("org.mpris.MediaPlayer2.tembrik.instance%1")
                                        .arg(QCoreApplication::applicationPid()));
        EXPECT_TRUE(
            RunCommand("playerctl", {"-l"})
                .split('\n')
                .contains(QStringLiteral("tembrik.instance%1").arg(QCoreApplication::applicationPid())));
    }
    QDBusConnection::disconnectFromBus("other");
}
