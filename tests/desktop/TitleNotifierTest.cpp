// Title notifications against a stand-in notification service on a private session bus, which
// records each Notify call and answers with ids of its own.
#include "PrivateBus.h"
#include "ProgramDirFixture.h"
#include "TestAudio.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"
#include "desktop/TitleNotifier.h"
#include "playback/AudioApi.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

namespace {

// Runs the event loop in 10 ms slices until pred holds or ms have passed, then checks pred once
// more, so an answer that lands in the last slice still counts.
template <typename Pred> bool WaitFor(Pred pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}
// A predicate that never holds makes WaitFor run the event loop for the full ms, so queued bus
// traffic arrives before a test checks that nothing was sent.
void Pause(int ms) {
    WaitFor([] { return false; }, ms);
}

// Answers calls on the notifications object itself, with no introspection text. The constructor
// registers the object before the service name, and the destructor removes them in the reverse
// order.
class StandInNotifications : public QDBusVirtualObject {
public:
    struct Call {
        QString app;
        uint replaces;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    StandInNotifications(QDBusConnection bus, QStringList capabilities)
        : bus_(std::move(bus)), capabilities_(std::move(capabilities)) {
        bus_.registerVirtualObject("/org/freedesktop/Notifications", this);
        bus_.registerService("org.freedesktop.Notifications");
    }
    ~StandInNotifications() override {
        bus_.unregisterService("org.freedesktop.Notifications");
        bus_.unregisterObject("/org/freedesktop/Notifications");
    }

    QString introspect(const QString&) const override { return {}; }
    // Handles only GetCapabilities and Notify. Any other member returns false and is left to the
    // connection. Notify arguments are read by position (0 app, 1 replaces, 3 summary, 4 body, 6
    // hints), skipping 2 and 5.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        if (m.member() == "GetCapabilities") {
            bus.send(m.createReply(QVariant(capabilities_)));
            return true;
        }
        if (m.member() == "Notify") {
            const QList<QVariant> a = m.arguments();
            calls.append({a.value(0).toString(), a.value(1).toUInt(), a.value(3).toString(),
                          a.value(4).toString(), qdbus_cast<QVariantMap>(a.value(6))});
            // The id is 100 plus the count after appending, so the first call gets 101 and the
            // second gets 102.
            bus.send(m.createReply(QVariant::fromValue(uint(100 + calls.size()))));
            return true;
        }
        return false;
    }

    // Kept in the order the calls arrived. Tests read it only after WaitFor has pumped events.
    QList<Call> calls;

private:
    QDBusConnection bus_;
    QStringList capabilities_;
};

class TitleNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the test here if the private bus could not be started.
        ASSERT_TRUE(bus.ok());
        ResetPlayerState();
        playback::SetAudioForTesting(&DefaultTestAudio());
    }
    // A title as the engine reports it.
    void Hear(const QString& title) { player.handleStatus({StatusTitle, 0, title}); }

    ProgramDirFixture dir{"title-notifier"};
    PrivateBus bus{false};
    core::PlayerCore player;
    // The notifier's lambda reads this each time a title is heard, so a test can flip it between
    // titles.
    bool hidden = true;
};

TEST_F(TitleNotifierTest, ANewTitleWhileHiddenReplacesTheLastNotification) {
    // Offering body-markup makes the notifier escape the body, as the first call's check expects.
    StandInNotifications service(bus.Connect("service"), {"body", "body-markup"});
    desktop::TitleNotifier notifier(
        player, [this] { return hidden; }, bus.Connect("player"));
    State().CurrentStation = 1; // a shipped station with a logo
    State().LogoExtensions[1] = ".png";
    player.renameStation("Test FM");

    Hear("Before - Choice"); // notifications are off until chosen
    player.setNotifyTitles(true);
    hidden = false;
    Hear("While - Shown");
    // Gives a stray Notify time to arrive before the test asserts that none came.
    Pause(200);
    EXPECT_TRUE(service.calls.isEmpty());

    hidden = true;
    Hear("Rock & Roll <Live>");
    ASSERT_TRUE(WaitFor([&] { return service.calls.size() == 1; }, 5000));
    Hear("Second - Song");
    ASSERT_TRUE(WaitFor([&] { return service.calls.size() == 2; }, 5000));

    const auto& first = service.calls[0];
    EXPECT_EQ(first.app, "Tembrik");
    EXPECT_EQ(first.replaces, 0u);
    EXPECT_EQ(first.summary, "Test FM");
    EXPECT_EQ(first.body, "Rock &amp; Roll &lt;Live&gt;"); // the service reads markup
    EXPECT_TRUE(first.hints.value("image-path").toString().startsWith("file:///"));
    EXPECT_TRUE(first.hints.value("image-path").toString().endsWith("/Stations/1.png"))
        << first.hints.value("image-path").toString().toStdString();
    EXPECT_EQ(service.calls[1].replaces, 101u); // the id the service gave the first one
    EXPECT_EQ(service.calls[1].body, "Second - Song");
}

TEST_F(TitleNotifierTest, PlainTextForAServiceWithoutMarkupAndNothingWithoutAService) {
    {
        // The inner scope destroys this notifier before the service registers, so the second
        // notifier starts with a service on the bus.
        desktop::TitleNotifier alone(
            player, [] { return true; }, bus.Connect("player"));
        player.setNotifyTitles(true);
        Hear("Nobody - Listens"); // no service on the bus: nothing breaks
        Pause(200);
    }
    // Only "body" is offered, without body-markup, so the ampersand must reach the service
    // unescaped.
    StandInNotifications service(bus.Connect("service"), {"body"});
    desktop::TitleNotifier notifier(
        player, [] { return true; }, bus.Connect("player"));
    Hear("Rock & Roll");
    ASSERT_TRUE(WaitFor([&] { return service.calls.size() == 1; }, 5000));
    EXPECT_EQ(service.calls[0].body, "Rock & Roll");
    EXPECT_FALSE(service.calls[0].hints.contains("image-path")); // no station with a logo is open
}

} // namespace
