// The main window on the scripted engine with a stand-in desktop portal on a private session bus
// and a stand-in logind on a second private bus: which inhibitions the player takes while a
// station plays, and when it gives them back.
#include "MainWindowFixture.h"
#include "PrivateBus.h"

#include "core/PlayerCore.h"
#include "desktop/AwakeWhilePlaying.h"
#include "desktop/SleepInhibitor.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include "tembrik/mediaplayer/MediaPlayer.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <unistd.h>

using tembrik::mediaplayer::PlayState;

namespace {

constexpr const char* TestInterface = "org.tembrik.Test";

// org.freedesktop.portal.Desktop as far as inhibiting goes: records each Inhibit call and each
// Close of a request object, answering as told. It also answers the test's Sync call, which a
// client's connection delivers after everything it sent before.
class StandInPortal : public QDBusVirtualObject {
public:
    // The desktop's refusal comes as the request's response, after the answer or even before it.
    enum class Answer { Grant, Fail, GrantThenRefuse, RefuseThenGrant };
    struct Call {
        QString window;
        uint flags;
        QVariantMap options;
        QString handle;
    };

    // SubPath lets messages to paths below the portal object, such as request objects, reach
    // handleMessage, which is how Close on a request gets recorded.
    StandInPortal(QDBusConnection bus, Answer answer) : bus_(std::move(bus)), answer_(answer) {
        bus_.registerVirtualObject("/org/freedesktop/portal/desktop", this, QDBusConnection::SubPath);
        bus_.registerService("org.freedesktop.portal.Desktop");
    }
    // Undoes the constructor's registrations in reverse order, so that a later fixture round can
    // claim the name and the path again.
    ~StandInPortal() override {
        bus_.unregisterService("org.freedesktop.portal.Desktop");
        bus_.unregisterObject("/org/freedesktop/portal/desktop", QDBusConnection::UnregisterTree);
    }

    QString introspect(const QString&) const override { return {}; }
    // Returns true only for the three calls it answers itself; any other message is left
    // unhandled.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        if (m.interface() == "org.freedesktop.portal.Inhibit" && m.member() == "Inhibit") {
            const QVariantMap options = qdbus_cast<QVariantMap>(m.arguments().value(2));
            // The request path is the sender's unique name without its leading colon, with dots
            // turned into underscores, followed by the handle_token option. For example, sender
            // ":1.42" with token "t7" gives ".../request/1_42/t7".
            const QString handle = "/org/freedesktop/portal/desktop/request/" +
                                   m.service().mid(1).replace('.', '_') + "/" +
                                   options.value("handle_token").toString();
            // The call is recorded before the answer is chosen, so a Fail portal still shows one
            // call in `calls`.
            calls.append(
                {m.arguments().value(0).toString(), m.arguments().value(1).toUInt(), options, handle});
            // Fail sends an error reply and no Response signal, so the caller never learns a
            // request path.
            if (answer_ == Answer::Fail) {
                bus.send(m.createErrorReply(QDBusError::UnknownInterface, "no inhibiting here"));
                return true;
            }
            // Response code 2 on the request path stands for the desktop's refusal; the empty map
            // gives it no results.
            QDBusMessage refused =
                QDBusMessage::createSignal(handle, "org.freedesktop.portal.Request", "Response");
            refused << 2u << QVariantMap();
            // RefuseThenGrant sends the Response before the reply that names the path, so the
            // refusal reaches the caller before it learns the handle.
            if (answer_ == Answer::RefuseThenGrant)
                bus.send(refused);
            // The reply names the same path that the Response signal uses.
            bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
            if (answer_ == Answer::GrantThenRefuse)
                bus.send(refused);
            return true;
        }
        // Tests compare `closed` with the handle in `calls` to see that the request the player got
        // is the one it gave back.
        if (m.interface() == "org.freedesktop.portal.Request" && m.member() == "Close") {
            closed.append(m.path());
            bus.send(m.createReply());
            return true;
        }
        if (m.interface() == TestInterface && m.member() == "Sync") {
            bus.send(m.createReply());
            return true;
        }
        return false;
    }

    QList<Call> calls;
    QStringList closed;

private:
    QDBusConnection bus_;
    Answer answer_;
};

// org.freedesktop.login1 as far as inhibiting goes: each Inhibit gets the write end of a pipe of
// its own, so the read end tells whether the caller still holds it.
class StandInLogind : public QDBusVirtualObject {
public:
    // Registered without SubPath, so it answers only the manager path itself.
    explicit StandInLogind(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.registerVirtualObject("/org/freedesktop/login1", this);
        bus_.registerService("org.freedesktop.login1");
    }
    // Closing the read ends releases the pipes that tests kept for Released.
    ~StandInLogind() override {
        bus_.unregisterService("org.freedesktop.login1");
        bus_.unregisterObject("/org/freedesktop/login1");
        for (int fd : readEnds_)
            ::close(fd);
    }

    QString introspect(const QString&) const override { return {}; }
    // Only Manager.Inhibit is handled; every other message is left unhandled.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        if (m.interface() != "org.freedesktop.login1.Manager" || m.member() != "Inhibit")
            return false;
        // Each argument is stored in order as a string. The player's call arrives as {"idle",
        // "Tembrik", "Playing Test FM One", "block"}.
        QStringList call;
        for (const QVariant& a : m.arguments())
            call.append(a.toString());
        calls.append(call);
        // The call is already recorded when pipe2 fails, and the error reply then carries no
        // descriptor.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            bus.send(m.createErrorReply(QDBusError::Failed, "no pipe"));
            return true;
        }
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        // Read ends are appended only for pipes that were made, so k counts the Inhibit calls that
        // got a descriptor.
        readEnds_.append(fds[0]);
        bus.send(m.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))));
        ::close(fds[1]); // the reply holds its own copy
        return true;
    }

    // Every copy of inhibition k's descriptor is closed.
    bool Released(int k) const {
        // read gives 0 (end of file) only once every write end is closed. While one is still open
        // it gives -1 with EAGAIN, and an unknown k reads fd -1 and fails, so both of those count
        // as not released.
        char byte;
        return ::read(readEnds_.value(k, -1), &byte, 1) == 0;
    }

    QList<QStringList> calls;

private:
    QDBusConnection bus_;
    QList<int> readEnds_;
};

// A station file is playN.txt with three CRLF-terminated lines: URL, title and engine. Without a
// URL it points at a local address that differs only by the station number.
void WriteStation(const std::filesystem::path& dir, int n, const std::string& title,
                  const std::string& url = {}, const char* engine = "0") {
    std::ofstream(dir / ("play" + std::to_string(n) + ".txt"), std::ios::binary)
        << (url.empty() ? "http://127.0.0.1:9/station" + std::to_string(n) : url) << "\r\n"
        << title << "\r\n"
        << engine << "\r\n";
}

} // namespace

// Runs the main window against the scripted audio engine, with two private buses that stand for
// the session bus and the system bus.
class SleepInhibition : public MainWindowFixture {
protected:
    SleepInhibition() : MainWindowFixture("sleep-inhibition") {}

    // Old play* files are removed first, so the station table holds exactly the two stations
    // written here, one in each of the first two cells.
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(session.ok() && system.ok()) << "dbus-daemon did not start";
        const auto stations = dir.path() / "Stations";
        for (const auto& entry : std::filesystem::directory_iterator(stations))
            if (entry.path().filename().string().starts_with("play"))
                std::filesystem::remove(entry.path());
        WriteStation(stations, 1, "Test FM One");
        WriteStation(stations, 2, "Test FM Two");
        form->reloadStations();
        audio.fills = {90};
        // The form is the context object, so this counter's connection ends when the form is
        // destroyed; `starts` grows only on changes to playing.
        QObject::connect(&form->player(), &core::PlayerCore::playingChanged, form.get(),
                         [this](bool playing) { starts += playing ? 1 : 0; });
    }
    // The inhibitor is dropped first, so it gives back what it holds before the base fixture tears
    // the window down.
    void TearDown() override {
        inhibitor.reset();
        MainWindowFixture::TearDown();
    }

    // The player's side, with the portal answering as told (or absent) and logind present or not.
    void StartPlayer(std::optional<StandInPortal::Answer> answer, bool withLogind = false) {
        // With no answer given, nothing claims the portal name on the session bus.
        if (answer)
            portal = std::make_unique<StandInPortal>(session.Connect("portal"), *answer);
        if (withLogind)
            logind = std::make_unique<StandInLogind>(system.Connect("logind"));
        // The system connection is passed as a function rather than as an open connection.
        inhibitor = std::make_unique<desktop::SleepInhibitor>(
            session.Connect("player-session"), [this] { return system.Connect("player-system"); });
        desktop::KeepAwakeWhilePlaying(form->player(), *inhibitor);
    }

    // Plays the station of the first row's cell `column` until its sound starts.
    void PlayStation(int column) {
        const int before = starts;
        // Row 0, cell `column`: the first station is column 0 and the second is column 1.
        form->stationCellSelected(column, 0);
        ASSERT_TRUE(WaitFor([&] { return starts > before; })) << Label().toStdString();
    }

    // Lets the window finish what it has queued, then waits until the portal has handled
    // everything the player sent it so far.
    void Settle() {
        // The second round runs what the first round posted.
        QApplication::processEvents();
        QApplication::processEvents();
        // This uses the same named connection as the inhibitor's session connection, so Sync is
        // queued after everything the inhibitor has sent.
        QDBusPendingCall sync = session.Connect("player-session")
                                    .asyncCall(QDBusMessage::createMethodCall(
                                        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                        TestInterface, "Sync"));
        ASSERT_TRUE(WaitFor([&] { return sync.isFinished(); }));
    }

    // Counts the URLs the engine was asked to open; the count is read under the audio lock because
    // stream workers append to it.
    std::size_t Opened() {
        std::lock_guard l(audio.mutex);
        return audio.openedUrls.size();
    }

    PrivateBus session{false};
    PrivateBus system{false};
    std::unique_ptr<StandInPortal> portal;
    std::unique_ptr<StandInLogind> logind;
    std::unique_ptr<desktop::SleepInhibitor> inhibitor;
    int starts = 0; // how often sound started
};

// Only a station that actually plays takes an inhibition, and then exactly one.
TEST_F(SleepInhibition, NoneWhileIdleOrConnectingOnlySuspendWhilePlaying) {
    StartPlayer(StandInPortal::Answer::Grant);
    // A station that cannot be reached never plays: nothing to keep awake for.
    audio.failOpen = true;
    // failOpen makes the open fail, so the player ends at "No signal" without ever starting sound.
    form->stationCellSelected(0, 0);
    ASSERT_TRUE(WaitFor([&] { return Label() == "No signal"; })) << Label().toStdString();
    Settle();
    EXPECT_TRUE(portal->calls.isEmpty());

    audio.failOpen = false;
    PlayStation(0);
    Settle();
    ASSERT_EQ(portal->calls.size(), 1);
    const StandInPortal::Call& call = portal->calls[0];
    EXPECT_EQ(call.flags, 4u) << "suspend only, never idle (8): the screen may blank and lock";
    EXPECT_EQ(call.options.value("reason").toString(), "Playing Test FM One");
    // An empty window string means no parent window is given.
    EXPECT_EQ(call.window, "");
    EXPECT_TRUE(portal->closed.isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// Each way of ending playback runs with a fresh portal and a fresh inhibitor, and each must close
// the one request that playback took.
TEST_F(SleepInhibition, WhatEndsPlaybackGivesTheInhibitionBack) {
    const struct {
        const char* what;
        std::function<void()> end;
    } endings[] = {
        {"Stop", [this] { form->onStopClicked(); }},
        {"the Stop hot key", [this] { form->hotKeyPressed(HotKeyStop); }},
        {"another station that fails",
         [this] {
             audio.failOpen = true;
             form->stationCellSelected(1, 0);
             ASSERT_TRUE(WaitFor([&] { return Label() == "No signal"; })) << Label().toStdString();
         }},
        {"quitting", [this] { inhibitor.reset(); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.what);
        portal.reset();
        inhibitor.reset();
        audio.failOpen = false;
        StartPlayer(StandInPortal::Answer::Grant);
        PlayStation(0);
        Settle();
        ASSERT_EQ(portal->calls.size(), 1);
        ending.end();
        EXPECT_TRUE(WaitFor([&] { return !portal->closed.isEmpty(); }));
        // Exactly one Close, on the path that the single Inhibit got.
        EXPECT_EQ(portal->closed, QStringList{portal->calls[0].handle});
        // Puts the window back to idle for the next round; in the quitting case no inhibitor is
        // left to react.
        form->onStopClicked();
    }
}

// Three starts (station one, station two, then station two again) still give one Inhibit and no
// Close.
TEST_F(SleepInhibition, AChangeOfStationKeepsTheOneHeld) {
    StartPlayer(StandInPortal::Answer::Grant);
    PlayStation(0);
    PlayStation(1);
    form->onPlayClicked(); // Play again while playing: the same station once more
    ASSERT_TRUE(WaitFor([&] { return starts == 3; }));
    Settle();
    EXPECT_EQ(portal->calls.size(), 1);
    EXPECT_TRUE(portal->closed.isEmpty()) << portal->closed.join(" ").toStdString();
    form->onStopClicked();
    EXPECT_TRUE(WaitFor([&] { return portal->closed.size() == 1; }));
}

TEST_F(SleepInhibition, AReconnectKeepsIt) {
    StartPlayer(StandInPortal::Answer::Grant);
    PlayStation(0);
    // The stream drops: reconnected at once, and it plays again.
    const auto drop = [&] {
        // The end callback registered for the current stream is taken under the lock and called
        // after it, as if the stream had ended.
        const std::uint32_t stream = State().StreamHandle;
        playback::SyncRoutine ended;
        {
            std::lock_guard l(audio.mutex);
            ended = audio.endSyncs[stream];
        }
        ASSERT_TRUE(ended);
        ended();
    };
    drop();
    ASSERT_TRUE(WaitFor([&] { return starts == 2; }));
    Settle();
    EXPECT_TRUE(portal->closed.isEmpty());
    // It drops again, and the retry after a wait cannot connect: still reconnecting.
    audio.failOpen = true;
    drop();
    // The worker's reports are answered before it ends: once it has, its failure has been handled.
    ASSERT_TRUE(WaitFor(
        [&] { return Opened() == 3 && playback::WaitForStreamWorkers(std::chrono::milliseconds(0)); }));
    ASSERT_EQ(Label(), "No signal");
    Settle();
    EXPECT_EQ(portal->calls.size(), 1);
    EXPECT_TRUE(portal->closed.isEmpty()) << portal->closed.join(" ").toStdString();
    form->onStopClicked();
    EXPECT_TRUE(WaitFor([&] { return portal->closed.size() == 1; }));
}

// Playback ends while the Inhibit is still unanswered, and the request must be closed once the
// reply names it.
TEST_F(SleepInhibition, WhatEndsBeforeThePortalAnswersIsGivenBackWhenItDoes) {
    const struct {
        const char* what;
        std::function<void()> end;
    } endings[] = {
        {"Stop", [this] { form->onStopClicked(); }},
        {"quitting", [this] { inhibitor.reset(); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.what);
        portal.reset();
        inhibitor.reset();
        StartPlayer(StandInPortal::Answer::Grant);
        // Ends right after the sound starts, while the request is on its way.
        bool ended = false;
        const auto connection = QObject::connect(&form->player(), &core::PlayerCore::playingChanged,
                                                 form.get(), [&](bool playing) {
                                                     // `ended` makes the ending run only on the first
                                                     // start, even though the form may emit again.
                                                     if (playing && !ended) {
                                                         ended = true;
                                                         ending.end();
                                                     }
                                                 });
        form->stationCellSelected(0, 0);
        ASSERT_TRUE(
            WaitFor([&] { return ended && portal->calls.size() == 1 && portal->closed.size() == 1; }));
        EXPECT_EQ(portal->closed, QStringList{portal->calls[0].handle});
        // The handler captures `ended` and `ending` by reference, so it must be disconnected
        // before this round's locals go.
        QObject::disconnect(connection);
        form->onStopClicked();
    }
}

// Each of the four portal setups falls back to logind, which blocks idle with one inhibition held
// until Stop.
TEST_F(SleepInhibition, WithoutAWillingPortalLogindBlocksIdleSuspend) {
    const struct {
        const char* what;
        std::optional<StandInPortal::Answer> portal;
    } portals[] = {
        {"no portal", std::nullopt},
        {"a portal without inhibiting", StandInPortal::Answer::Fail},
        {"a portal whose desktop refuses", StandInPortal::Answer::GrantThenRefuse},
        {"a portal whose desktop refuses before it answers", StandInPortal::Answer::RefuseThenGrant},
    };
    for (const auto& p : portals) {
        SCOPED_TRACE(p.what);
        inhibitor.reset();
        portal.reset();
        logind.reset();
        StartPlayer(p.portal, true);
        PlayStation(0);
        ASSERT_TRUE(WaitFor([&] { return logind->calls.size() == 1; }));
        EXPECT_EQ(logind->calls[0], (QStringList{"idle", "Tembrik", "Playing Test FM One", "block"}));
        PlayStation(1); // a change of station takes no second one
        Settle();
        // The write end is still held after the change of station.
        EXPECT_FALSE(logind->Released(0));
        form->onStopClicked();
        EXPECT_TRUE(WaitFor([&] { return logind->Released(0); }));
        // Stop does not lead to a new Inhibit call.
        EXPECT_EQ(logind->calls.size(), 1);
    }
}

TEST_F(SleepInhibition, WithNeitherItPlaysOnSilently) {
    // The first case has a system bus without logind. The second case has named connections that
    // were never opened, so neither bus can be reached.
    for (const bool systemBus : {true, false}) {
        SCOPED_TRACE(systemBus ? "a system bus without logind" : "no system bus");
        inhibitor.reset();
        if (systemBus) {
            StartPlayer(std::nullopt);
        } else {
            inhibitor = std::make_unique<desktop::SleepInhibitor>(
                QDBusConnection(QStringLiteral("tembrik-no-session")),
                [] { return QDBusConnection(QStringLiteral("tembrik-no-system")); });
            desktop::KeepAwakeWhilePlaying(form->player(), *inhibitor);
        }
        PlayStation(0);
        PlayStation(1);
        form->onStopClicked();
        QApplication::processEvents();
        // The player still plays and stops, with no error and no message box.
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    }
}

TEST_F(SleepInhibition, TheSecondPlayerHoldsItWhilePlayingAndGivesItBackWhenItFails) {
    // Without the station URL the test is skipped, or fails when TEMBRIK_REQUIRE_FIXTURES is "1".
    const QString station = qEnvironmentVariable("TEMBRIK_ICECAST_URL");
    if (station.isEmpty()) {
        if (qEnvironmentVariable("TEMBRIK_REQUIRE_FIXTURES") == "1")
            FAIL() << "fixture missing: the local radio station";
        GTEST_SKIP() << "needs the local radio station";
    }
    const auto stations = dir.path() / "Stations";
    // Engine "1" selects the second player; these stations take cells 2 and 3 of the first row.
    WriteStation(stations, 3, "Second On Air", (station + "/mp3").toStdString(), "1");
    WriteStation(stations, 4, "Second Off Air", "http://127.0.0.1:9/none", "1");
    form->reloadStations();
    StartPlayer(StandInPortal::Answer::Grant);

    form->stationCellSelected(2, 0);
    // 25000 ms, because a real stream takes longer to start than the scripted engine.
    ASSERT_TRUE(WaitFor([&] { return portal->calls.size() == 1; }, 25000)) << Label().toStdString();
    EXPECT_EQ(portal->calls[0].options.value("reason").toString(), "Playing Second On Air");
    // Over to the main engine and back: the one held stays.
    PlayStation(0);
    form->stationCellSelected(2, 0);
    ASSERT_TRUE(
        WaitFor([&] { return form->player().secondPlayer()->playState() == PlayState::Playing; }, 25000))
        << Label().toStdString();
    Settle();
    EXPECT_EQ(portal->calls.size(), 1);
    EXPECT_TRUE(portal->closed.isEmpty());

    // A station the second player cannot reach is not retried: nothing plays any more.
    form->stationCellSelected(3, 0);
    EXPECT_TRUE(WaitFor([&] { return portal->closed.size() == 1; }, 25000)) << Label().toStdString();
    // After the failure the second player is back at Ready, and its one inhibition has been closed
    // without a new one being taken.
    EXPECT_EQ(form->player().secondPlayer()->playState(), PlayState::Ready);
    EXPECT_EQ(portal->calls.size(), 1);
}
