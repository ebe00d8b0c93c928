// Window chrome of the main window: hiding to the tray, the tray icon and its menu, the links to the
// product site, the global hot keys and the volume keys.
#include "MainWindow.h"

#include "ErrorBox.h"
#include "ProductSite.h"
#include "VolumeKeyFilter.h"
#include "widgets/ImageControl.h"
#include "widgets/ShadowLabel.h"
#include "widgets/SkinSlider.h"

#include "core/PlayerCore.h"
#include "tembrik/platform/GlobalHotKeys.h"
#include "tembrik/platform/PortalShortcuts.h"

#include <QAction>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <cstdio>

using tembrik::platform::GlobalHotKeys;
using tembrik::platform::PortalShortcuts;

namespace {

struct HotKey {
    int id;
    Qt::Key key;
    const char* name;
    const char* portalId;    // the desktop portal keeps the user's binding under it between runs
    const char* description; // as the About window lists the key
};

// Registered in this order. Ctrl + Shift + F5 is the show/hide key the About window lists.
constexpr HotKey HotKeyTable[] = {
    {HotKeyPlay, Qt::Key_F10, "F10", "play", "Play"},
    {HotKeyRecord, Qt::Key_F11, "F11", "record", "Record"},
    {HotKeyStop, Qt::Key_F12, "F12", "stop", "Stop"},
    {HotKeyVolumeDown, Qt::Key_F8, "F8", "volume-down", "Volume Down"},
    {HotKeyVolumeUp, Qt::Key_F9, "F9", "volume-up", "Volume Up"},
    {HotKeyShowHide, Qt::Key_F5, "F5", "show-hide", "Show/Hide"},
};

} // namespace

void MainWindow::registerHotKeys() {
    if (!hotKeys_) {
        hotKeys_ = new GlobalHotKeys(this);
        connect(hotKeys_, &GlobalHotKeys::activated, this, &MainWindow::hotKeyPressed);
    }
    if (hotKeys_->supported()) {
        std::vector<GlobalHotKeys::Binding> bindings;
        for (const HotKey& k : HotKeyTable)
            bindings.push_back({k.id, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, k.key)});
        const auto results = hotKeys_->add(bindings);
        for (std::size_t i = 0; i < results.size(); ++i)
            if (results[i] != GlobalHotKeys::Result::Grabbed)
                ShowMessage(QString("The hot key Ctrl + Shift + %1 cannot be assigned: another program "
                                    "already uses it.")
                                .arg(HotKeyTable[i].name));
        return;
    }
    // Wayland keeps keys from programs that do not have the focus: the desktop portal binds them.
    if (QGuiApplication::platformName().startsWith("wayland")) {
        bindHotKeysThroughPortal(QDBusConnection::sessionBus());
        return;
    }
    std::fprintf(stderr, "tembrik: no global hot keys on the %s platform\n",
                 QGuiApplication::platformName().toLocal8Bit().constData());
}

void MainWindow::bindHotKeysThroughPortal(const QDBusConnection& bus) {
    delete portalShortcuts_;
    portalShortcuts_ = new PortalShortcuts(bus, QGuiApplication::desktopFileName(), this);
    QList<PortalShortcuts::Shortcut> shortcuts;
    for (const HotKey& k : HotKeyTable)
        shortcuts.append({k.portalId, k.description, QString("CTRL+SHIFT+%1").arg(k.name)});
    connect(portalShortcuts_, &PortalShortcuts::activated, this, [this](const QString& id) {
        for (const HotKey& k : HotKeyTable)
            if (id == k.portalId)
                hotKeyPressed(k.id);
    });
    // One box for all the keys: none of them will work.
    connect(portalShortcuts_, &PortalShortcuts::failed, this, [this](const QString& reason) {
        ShowMessage(QString("Global hot keys are not available in this session: %1. The player still "
                            "answers its window, the tray menu and the media keys.")
                        .arg(reason),
                    this);
    });
    portalShortcuts_->bind(shortcuts);
}

void MainWindow::releaseHotKeys() {
    if (hotKeys_)
        hotKeys_->releaseAll();
    delete portalShortcuts_; // closes the portal session
    portalShortcuts_ = nullptr;
}

void MainWindow::hotKeyPressed(int id) {
    switch (id) {
    case HotKeyPlay:
        onPlayClicked();
        break;
    case HotKeyRecord:
        onRecordClicked();
        break;
    case HotKeyStop:
        onStopClicked();
        break;
    case HotKeyVolumeDown:
        if (player_.volume() > 0)
            player_.setVolume(player_.volume() - 1);
        break;
    case HotKeyVolumeUp:
        if (player_.volume() < 100)
            player_.setVolume(player_.volume() + 1);
        break;
    case HotKeyShowHide:
        if (isVisible() && !isMinimized())
            hideToTray();
        else
            showFromTray();
        break;
    default:
        break;
    }
}

void MainWindow::windowActivated() {
    if (!volumeKeys_)
        volumeKeys_ = new VolumeKeyFilter(volumeSlider, this);
    volumeKeys_->install();
}

void MainWindow::hideToTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // No tray host to bring the window back from: minimise, so the window list still has it.
        trayIcon->setToolTip(player_.stationTitle());
        showMinimized();
        return;
    }
    hide();
    trayIcon->show();
    trayIcon->setToolTip(player_.stationTitle());
}
void MainWindow::openProductSite() {
    OpenProductPage(HomePage);
}

void MainWindow::showFromTray() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::trayMenuAboutToShow() {
    muteItem->setText(player_.muted() ? "Mute Off" : "Mute On");
}

void MainWindow::openFromTray() {
    showFromTray();
    trayIcon->hide();
}

void MainWindow::openFaq() {
    OpenProductPage(FaqPage);
}

void MainWindow::bringUp() {
    if (isHidden()) {
        // The tray's "open" item knows how to bring the window back from the tray.
        openFromTray();
        return;
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
