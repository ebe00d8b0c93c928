// The player's extras beside the original ones: the recent titles, song recording to the music
// folder, and the listener's choices that keep them on across runs.
#include "PlayerCore.h"

#include "app/PlayerState.h"
#include "playback/AudioApi.h"
#include "settings/ListenerChoices.h"
#include "tembrik/platform/ProgramDir.h"

#include <QStandardPaths>

#include <cstdio>

namespace core {

namespace {

// A station's title as a folder name: what a file name cannot hold becomes "_", and a name that
// would be empty, "." or ".." gets a plain one.
std::string FolderName(const QString& station) {
    QString name;
    for (const QChar c : station.trimmed())
        name += (c == '/' || c == '\\' || c.unicode() < 0x20 || c == ':' || c == '*' || c == '?' ||
                 c == '"' || c == '<' || c == '>' || c == '|')
                    ? QChar('_')
                    : c;
    while (name.startsWith('.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("Station");
    return name.left(120).toStdString();
}

} // namespace

void PlayerCore::restoreChoices() {
    const auto dir = tembrik::platform::programDir();
    const ListenerChoices choices = ReadListenerChoices(dir);
    recent_.load(dir / "recent.txt");
    songRecording_ = choices.recordSongs;
    notifyTitles_ = choices.notifyTitles;
    emit songRecordingChanged(songRecording_);
    emit notifyTitlesChanged(notifyTitles_);
}

void PlayerCore::saveChoices() {
    if (const auto error =
            WriteListenerChoices(tembrik::platform::programDir(), {songRecording_, notifyTitles_}))
        std::fprintf(stderr, "tembrik: the choices could not be kept in choices.txt: %s\n", error->c_str());
}

void PlayerCore::setNotifyTitles(bool on) {
    if (on == notifyTitles_)
        return;
    notifyTitles_ = on;
    saveChoices();
    emit notifyTitlesChanged(on);
}

void PlayerCore::titleReported(const QString& title) {
    if (title.trimmed().isEmpty() || title == lastTitle_)
        return;
    lastTitle_ = title;
    if (const auto error = recent_.add(title, stationTitle_, QDateTime::currentDateTime()))
        std::fprintf(stderr, "tembrik: the recent titles could not be kept in recent.txt: %s\n",
                     error->c_str());
    emit titleHeard(title);
}

std::filesystem::path PlayerCore::songFolder() const {
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty())
        music = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/Music";
    return std::filesystem::path(music.toStdString()) / "Tembrik" / FolderName(stationTitle_);
}

void PlayerCore::setSongRecording(bool on) {
    if (on == songRecording_)
        return;
    songRecording_ = on;
    saveChoices();
    emit songRecordingChanged(on);
    const std::uint32_t stream = State().StreamHandle;
    if (!on) {
        playback::Audio().StreamStopSongs(stream);
        return;
    }
    if (playing_)
        recordSongsOnCurrentStream();
}

void PlayerCore::recordSongsOnCurrentStream() {
    if (!songRecording_ || State().UseSecondPlayer.get() == "1")
        return;
    // A failure is told on the engine's threads; it is looked at here. Kept songs need no word: they
    // are in the folder.
    const std::string refusal = playback::Audio().StreamRecordSongs(
        State().StreamHandle, songFolder().string(), nullptr,
        [self = QPointer<PlayerCore>(this)](const std::string& reason) {
            later(self, [reason = QString::fromStdString(reason)](PlayerCore& p) {
                p.songRecordingFailed(reason);
            });
        });
    if (!refusal.empty())
        songRecordingFailed(QString::fromStdString(refusal));
}

void PlayerCore::songRecordingFailed(const QString& reason) {
    if (!songRecording_)
        return;
    songRecording_ = false;
    saveChoices();
    emit songRecordingChanged(false);
    emit songRecordingStopped(
        QStringLiteral("Song recording stopped: %1. The songs already kept are whole.").arg(reason));
}

} // namespace core
