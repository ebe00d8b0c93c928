// The tray menu's song items, beside the original ones: "record every song" and "tell me of a new
// song" follow the player's choices, and the recent titles list the last titles heard, newest first;
// choosing one copies its title.
#include "MainWindow.h"

#include "ErrorBox.h"

#include "core/PlayerCore.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

void MainWindow::createSongItems() {
    songsItem = trayMenu->addAction("Записывать каждую песню");
    songsItem->setObjectName("SongRecording1");
    songsItem->setCheckable(true);
    notifyItem = trayMenu->addAction("Сообщать о новой песне");
    notifyItem->setObjectName("TitleNotifications1");
    notifyItem->setCheckable(true);
    recentMenu = trayMenu->addMenu("Недавние песни");
    recentMenu->setObjectName("RecentTitles1");
    recentMenu->menuAction()->setObjectName("RecentTitles1");
    trayMenu->addSeparator()->setObjectName("SongsSeparator1");
}

void MainWindow::followSongs() {
    connect(songsItem, &QAction::triggered, &player_, &core::PlayerCore::setSongRecording);
    connect(notifyItem, &QAction::triggered, &player_, &core::PlayerCore::setNotifyTitles);
    connect(&player_, &core::PlayerCore::songRecordingChanged, songsItem, &QAction::setChecked);
    connect(&player_, &core::PlayerCore::notifyTitlesChanged, notifyItem, &QAction::setChecked);
    connect(&player_, &core::PlayerCore::titleHeard, this, &MainWindow::fillRecentTitles);
    connect(&player_, &core::PlayerCore::songRecordingStopped, this,
            [this](const QString& message) { ShowErrorBox(message, this); });
}

void MainWindow::fillRecentTitles() {
    recentMenu->clear();
    const auto& entries = player_.recentTitles().entries();
    if (entries.isEmpty()) {
        recentMenu->addAction("(пока ничего)")->setEnabled(false);
        return;
    }
    for (const auto& entry : entries) {
        // "&" marks a menu's shortcut letter; a title's own must show as it is.
        QString caption = entry.heard.toString("HH:mm") + "  " + entry.title + "  —  " + entry.station;
        caption.replace('&', "&&");
        connect(recentMenu->addAction(caption), &QAction::triggered, this,
                [title = entry.title] { QGuiApplication::clipboard()->setText(title); });
    }
}
