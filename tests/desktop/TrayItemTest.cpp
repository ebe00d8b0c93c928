// The tray icon where a StatusNotifierWatcher runs (KDE, sway's bar, GNOME with its AppIndicator
// extension, and on Wayland the only tray there is): the icon registers as a StatusNotifierItem
// with the stand-in watcher (stand_in_watcher.py, started by with_stand_in.sh), and this test
// speaks to it as a tray host does, on a connection of its own: the item's properties, activation,
// and the menu over com.canonical.dbusmenu with its captions, pictures and clicks.
#include "ProgramDirFixture.h"
#include "TestAudio.h"

#include "app/PlayerState.h"
#include "playback/AudioApi.h"
#include "ui/ErrorBox.h"
#include "ui/MainWindow.h"
#include "ui/widgets/ImageControl.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = 20000; // ms; generous, the machine is shared

// The bus name the item registered with the watcher, once it has.
QString RegisteredItem() {
    QFile log(qEnvironmentVariable("TEMBRIK_STAND_IN_LOG"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QString last;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (const QJsonObject o = QJsonDocument::fromJson(line).object(); o.contains("registered"))
            last = o.value("registered").toString();
    return last;
}

// One entry of the menu layout (ia{sv}av).
struct MenuEntry {
    int id = 0;
    QVariantMap properties;
    QList<MenuEntry> children;
};

MenuEntry ReadEntry(const QDBusArgument& a) {
    MenuEntry e;
    a.beginStructure();
    a >> e.id >> e.properties;
    a.beginArray();
    while (!a.atEnd()) {
        QDBusVariant child;
        a >> child;
        e.children.append(ReadEntry(child.variant().value<QDBusArgument>()));
    }
    a.endArray();
    a.endStructure();
    return e;
}

class TrayItem : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("TEMBRIK_STAND_IN_LOG"))
            GTEST_SKIP() << "run through with_stand_in.sh";
        ResetPlayerState();
        playback::SetAudioForTesting(&DefaultTestAudio());
        SetMessageBoxHookForTesting([](const QString&, bool) {});
        form_ = std::make_unique<MainWindow>();
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get(), Wait));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(item_ = RegisteredItem()).isEmpty(); }, Wait))
            << "no item registered with the watcher";
    }
    void TearDown() override {
        form_.reset();
        SetMessageBoxHookForTesting({});
    }

    // A call from the host's side; the GUI thread keeps answering the bus while it waits.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(item_, path, interface, method);
        m.setArguments(args);
        QDBusPendingCall pending = host_.asyncCall(m);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, Wait))
            return QDBusMessage::createError(QDBusError::Timeout, "no answer");
        return pending.reply();
    }
    QVariant property(const QString& name) {
        const QDBusMessage reply = call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                                        {"org.kde.StatusNotifierItem", name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // The menu as the host shows it: asked to get ready first, as a host does before it opens.
    MenuEntry menu() {
        call("/MenuBar", "com.canonical.dbusmenu", "AboutToShow", {0});
        const QDBusMessage reply =
            call("/MenuBar", "com.canonical.dbusmenu", "GetLayout", {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return ReadEntry(reply.arguments().value(1).value<QDBusArgument>());
    }
    void click(const MenuEntry& entry) {
        call("/MenuBar", "com.canonical.dbusmenu", "Event",
             {entry.id, QString("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    }
    static const MenuEntry* find(const MenuEntry& m, const QString& label) {
        for (const MenuEntry& c : m.children)
            if (c.properties.value("label").toString() == label)
                return &c;
        return nullptr;
    }

    ProgramDirFixture dir_{"tray-item"};
    QDBusConnection host_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "tray-host");
    QString item_;
    std::unique_ptr<MainWindow> form_;
};

TEST_F(TrayItem, IsAStatusNotifierItemWhoseMenuAndActivationWork) {
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_FALSE(property("IconPixmap").isNull()) << "no icon";
    const QVariant menuPath = property("Menu");
    EXPECT_EQ(menuPath.value<QDBusObjectPath>().path(), "/MenuBar");

    // Items, captions and pictures in the tray menu's order; dbusmenu marks mnemonics with '_'.
    struct Expected {
        const char* label; // nullptr: a separator
        bool picture;
    };
    const Expected expected[] = {
        {"_Открыть Тембрик", false},
        {nullptr, false},
        {"_Включить радиостанцию", true},
        {"В_ыключить радиостанцию", true},
        {"Mute On", true},
        {nullptr, false},
        {"Записывать каждую песню", false},
        {"Сообщать о новой песне", false},
        {"Недавние песни", false},
        {nullptr, false},
        {"Настройка...", true},
        {"Найти радиостанции...", false},
        {"Онлайн справка (FAQ)", true},
        {nullptr, false},
        {"_Выход", true},
    };
    MenuEntry layout = menu();
    QStringList labels;
    for (const MenuEntry& c : layout.children)
        labels << c.properties.value("label").toString() + "|" + c.properties.value("type").toString();
    ASSERT_EQ(layout.children.size(), static_cast<int>(std::size(expected)))
        << labels.join(", ").toStdString();
    for (int i = 0; i < layout.children.size(); ++i) {
        const QVariantMap& p = layout.children[i].properties;
        SCOPED_TRACE(i);
        if (!expected[i].label) {
            EXPECT_EQ(p.value("type").toString(), "separator");
            continue;
        }
        EXPECT_EQ(p.value("label").toString(), QString::fromUtf8(expected[i].label));
        EXPECT_EQ(p.contains("icon-data") || p.contains("icon-name"), expected[i].picture);
    }

    // Minimised to the tray, the host's activation brings the window back; the icon stays.
    form_->hideToTray();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }, Wait));
    call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", {0, 0});
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->isVisible(); }, Wait));
    EXPECT_TRUE(form_->trayIcon->isVisible());

    // The mute item follows the sound and toggles it.
    const MenuEntry* mute = find(layout, "Mute On");
    ASSERT_NE(mute, nullptr);
    click(*mute);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->muteIcon->hint() == "Mute Off"; }, Wait));
    layout = menu();
    EXPECT_NE(find(layout, "Mute Off"), nullptr) << "the caption did not follow";

    // "Open" shows the window and takes the icon away: the item leaves the bus.
    form_->hideToTray();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }, Wait));
    const MenuEntry* open = find(layout, QString::fromUtf8("_Открыть Тембрик"));
    ASSERT_NE(open, nullptr);
    click(*open);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->isVisible() && !form_->trayIcon->isVisible(); }, Wait));
}

} // namespace
