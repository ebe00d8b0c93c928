// The hot keys as global shortcuts of the desktop portal, against a stand-in portal on a session
// bus of the test's own (stand_in_portal.py): what the program asks the portal, what each
// Activated does, and the one box when no shortcut can work.
#include "PrivateBus.h"
#include "ProgramDirFixture.h"
#include "StandIn.h"
#include "TestAudio.h"

#include "app/PlayerState.h"
#include "playback/AudioApi.h"
#include "ui/ErrorBox.h"
#include "ui/MainWindow.h"
#include "ui/widgets/ShadowLabel.h"
#include "ui/widgets/SkinSlider.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int Wait = 20000; // ms; generous, the machine is shared

// The stand-in portal; its records are the calls it got, by "method".
class StandInPortal : public StandIn {
public:
    explicit StandInPortal(const QStringList& options) : StandIn(TEMBRIK_STAND_IN_PORTAL, options) {}
    QList<QJsonObject> calls(const QString& method) { return records("method", method); }
};

class PortalHotKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.ok()) << "dbus-daemon did not start";
        ResetPlayerState();
        playback::SetAudioForTesting(&DefaultTestAudio());
        SetMessageBoxHookForTesting([this](const QString& text, bool) { boxes_.append(text); });
        form_ = std::make_unique<MainWindow>();
        form_->show();
    }
    void TearDown() override {
        form_.reset();
        SetMessageBoxHookForTesting({});
    }
    // Asks the stand-in to emit Activated for the shortcut, as the desktop does on its key press.
    void press(const QString& id) {
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                        "/org/freedesktop/portal/desktop",
                                                        "org.tembrik.test.StandIn", "Press");
        m << id;
        const QDBusMessage reply = bus_.Connect().call(m);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        ASSERT_TRUE(reply.arguments().value(0).toBool()) << "not bound: " << id.toStdString();
    }
    static int calls(const char* prefix) {
        std::lock_guard l(DefaultTestAudio().mutex);
        const auto& c = DefaultTestAudio().calls;
        return static_cast<int>(
            std::count_if(c.begin(), c.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }

    PrivateBus bus_;
    ProgramDirFixture dir_{"portal-hotkeys"};
    QStringList boxes_;
    std::unique_ptr<MainWindow> form_;
};

TEST_F(PortalHotKeys, EveryHotKeyIsBoundWithItsTriggerAndActivatedActs) {
    StandInPortal portal({});
    ASSERT_TRUE(portal.ready());
    form_->bindHotKeysThroughPortal(bus_.Connect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.calls("BindShortcuts").isEmpty(); }, Wait));

    const auto registered = portal.calls("Register");
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(registered[0].value("app_id").toString(), "tembrik");
    const auto sessions = portal.calls("CreateSession");
    ASSERT_EQ(sessions.size(), 1);
    const QJsonObject bind = portal.calls("BindShortcuts")[0];
    EXPECT_TRUE(bind.value("session").toString().endsWith("/tembrik"));

    struct Expected {
        const char* id;
        const char* description;
        const char* trigger;
    };
    const Expected expected[] = {
        {"play", "Play", "CTRL+SHIFT+F10"},          {"record", "Record", "CTRL+SHIFT+F11"},
        {"stop", "Stop", "CTRL+SHIFT+F12"},          {"volume-down", "Volume Down", "CTRL+SHIFT+F8"},
        {"volume-up", "Volume Up", "CTRL+SHIFT+F9"}, {"show-hide", "Show/Hide", "CTRL+SHIFT+F5"},
    };
    const QJsonArray shortcuts = bind.value("shortcuts").toArray();
    ASSERT_EQ(shortcuts.size(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < shortcuts.size(); ++i) {
        const QJsonArray s = shortcuts[i].toArray();
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(s[0].toString(), expected[i].id);
        EXPECT_EQ(s[1].toObject().value("description").toString(), expected[i].description);
        EXPECT_EQ(s[1].toObject().value("preferred_trigger").toString(), expected[i].trigger);
    }
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join('\n').toStdString();

    // Each Activated does what the X11 hot key does.
    form_->volumeSlider->setValue(50);
    press("volume-up");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->volumeSlider->value() == 51; }, Wait));
    press("volume-down");
    press("volume-down");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->volumeSlider->value() == 49; }, Wait));
    const int opens = calls("open");
    press("play");
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls("open") > opens; }, Wait));
    press("record");
    EXPECT_TRUE(QTest::qWaitFor([&] { return State().RecordState != 0; }, Wait));
    press("record"); // nothing recorded yet: the second press withdraws the request
    EXPECT_TRUE(QTest::qWaitFor([&] { return State().RecordState == 0; }, Wait));
    const int stops = calls("stop");
    press("stop");
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls("stop") > stops; }, Wait));
    // Without a tray (this test's platform has none) hiding minimises.
    auto shown = [&] { return form_->isVisible() && !form_->isMinimized(); };
    press("show-hide");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(); }, Wait));
    press("show-hide");
    EXPECT_TRUE(QTest::qWaitFor(shown, Wait));

    // Closing the main window ends the portal session.
    form_->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !portal.calls("Close").isEmpty(); }, Wait));
    EXPECT_EQ(portal.calls("Close").value(0).value("session").toString(), bind.value("session").toString());
}

// No portal, or one that binds nothing: one box says so, whatever the number of keys.
TEST_F(PortalHotKeys, WithoutShortcutsOneBoxSaysSo) {
    struct Case {
        const char* name;
        QStringList portalOptions; // empty: no portal on the bus
        bool portal;
        const char* says;
    };
    const Case cases[] = {
        {"no portal", {}, false, "no desktop portal"},
        {"declined", {"--decline-bind"}, true, "declined"},
        {"older portal", {"--decline-bind", "--no-registry"}, true, "declined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        std::unique_ptr<StandInPortal> portal;
        if (c.portal) {
            portal = std::make_unique<StandInPortal>(c.portalOptions);
            ASSERT_TRUE(portal->ready());
        }
        form_->bindHotKeysThroughPortal(bus_.Connect());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.isEmpty(); }, Wait));
        QTest::qWait(200); // a second box would come within this
        ASSERT_EQ(boxes_.size(), 1) << boxes_.join('\n').toStdString();
        EXPECT_TRUE(boxes_[0].contains(c.says)) << boxes_[0].toStdString();
        EXPECT_TRUE(boxes_[0].startsWith("Global hot keys are not available")) << boxes_[0].toStdString();
    }
}

} // namespace
