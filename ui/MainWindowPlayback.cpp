// Playback on the main window: the controls follow the player (the station's title, the status line,
// the bit rate, volume and mute, whether the playback controls take input) and call its commands;
// the now-playing label copies its text and underlines under the mouse.
#include "MainWindow.h"

#include "ErrorBox.h"
#include "SkinnedWindow.h"
#include "widgets/ImageControl.h"
#include "widgets/LogoGrid.h"
#include "widgets/ShadowLabel.h"
#include "widgets/SkinSlider.h"

#include "core/PlayerCore.h"
#include "tembrik/platform/Cp1251.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>

void MainWindow::followPlayer() {
    connect(&player_, &core::PlayerCore::stationChanged, stationTitle, &ShadowLabel::setCaption);
    connect(&player_, &core::PlayerCore::statusLineChanged, nowPlaying, &ShadowLabel::setCaption);
    connect(&player_, &core::PlayerCore::bitrateChanged, stationTitle, &QWidget::setToolTip);
    connect(&player_, &core::PlayerCore::controlsEnabledChanged, this,
            [this](bool enabled) { enabled ? enablePlaybackControls() : disablePlaybackControls(); });
    connect(&player_, &core::PlayerCore::volumeChanged, this, [this](int volume) {
        volumeSlider->setValue(volume);
        volumeLabel->setCaption(QString::number(volume));
    });
    connect(&player_, &core::PlayerCore::mutedChanged, this, [this](bool muted) {
        try {
            muteIcon->setPicture(LoadProgramPicture(muted ? "voloff.png" : "vol.png"));
        } catch (const std::exception& e) {
            ShowErrorBox(QString::fromUtf8(e.what()), this);
        }
        muteIcon->setHint(muted ? "Mute Off" : "Mute On");
    });
    followSongs();
}

void MainWindow::disablePlaybackControls() {
    playButton->setEnabled(false);
    stopButton->setEnabled(false);
    stationGrid->setColumnsEnabled(false);
    favouritesGrid->setColumnsEnabled(false);
}

void MainWindow::enablePlaybackControls() {
    playButton->setEnabled(true);
    stopButton->setEnabled(true);
    stationGrid->setColumnsEnabled(true);
    favouritesGrid->setColumnsEnabled(true);
}

void MainWindow::onPlayClicked() {
    player_.play();
}

void MainWindow::onStopClicked() {
    player_.stop();
}

void MainWindow::volumeChanged() {
    player_.setVolume(volumeSlider->value());
}

void MainWindow::toggleMute() {
    player_.toggleMute();
}

void MainWindow::copyNowPlaying(QMouseEvent*) {
    // Windows-1251 text for programs that read the clipboard as 8-bit text; Unicode for the rest.
    auto* mime = new QMimeData;
    const QString text = player_.statusLine();
    mime->setText(text);
    mime->setData("text/plain;charset=windows-1251",
                  QByteArray::fromStdString(tembrik::platform::utf8ToCp1251(text.toStdString())));
    QGuiApplication::clipboard()->setMimeData(mime);
    ShowMessage("Название композиции сохранено в буфер.", this);
}

void MainWindow::underlineNowPlaying() {
    QFont f = nowPlaying->font();
    f.setUnderline(true);
    nowPlaying->setFont(f);
}

void MainWindow::plainNowPlaying() {
    QFont f = nowPlaying->font();
    f.setUnderline(false);
    nowPlaying->setFont(f);
}
