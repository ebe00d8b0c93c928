#pragma once
// The player: the one owner of what a user sees of playback, whatever window, tray menu, hot key or
// media control shows it. It holds the open station, what plays on which engine, the status line
// ("Connection...", "Buffering... 40%", the title now playing), the bit rate of the second media
// player, volume and mute, the recording and the reconnect in progress; it takes the commands that
// change them and announces each change with a signal. The status reports of the stream workers and
// the second media player come here, not to a window.
//
// Threads: the GUI thread owns the object and everything in it. Stream workers and the audio
// library's threads reach it only through the status channel and queued calls, and a late report of
// an outdated request is dropped by its request number.
#include "RecentTitles.h"

#include "playback/StatusChannel.h"
#include "recording/DownloadRoutine.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QTimer;
namespace tembrik::mediaplayer {
class MediaPlayer;
struct MediaPlayerConfig;
} // namespace tembrik::mediaplayer
namespace playback {
class ReconnectPolicy;
}

namespace core {

// A station as it is opened: its address, the title shown for it and its engine flag as station
// files store it ("0" the main engine, the alternative engine's flag the second media player,
// anything else: shown but not started).
struct StationToOpen {
    std::string url;
    std::string title;
    std::string engine;
};

// What a press of Record did.
enum class RecordStep {
    SecondEngine, // the station plays on the second media player, which cannot record
    UnsavedTake,  // a take nobody saved is in the way: the user settles it first (saveTake, discardTake)
    Started,      // recording was requested; the next block of the stream starts it
    Withdrawn,    // the request was taken back before any block came
    Finished,     // the take is complete and the station plays again: ask for a name, then saveTake
};

class PlayerCore : public QObject {
    Q_OBJECT
public:
    explicit PlayerCore(QObject* parent = nullptr);
    ~PlayerCore() override;

    // --- The main engine's life (start-up and shutdown sequence).
    // Opens the status channel to this object and brings the engine up; false without a sound server.
    bool initEngine();
    // After a stream could not be opened: frees and re-initialises the engine. Ends the program with a
    // message when no sound output can be had, as nothing else could play.
    void resetEngine();
    // Closes the status channel, outdates every worker and frees the engine.
    void freeEngine();

    // --- What a user sees.
    const QString& stationTitle() const { return stationTitle_; }
    bool stationOpened() const;
    const QString& statusLine() const { return statusLine_; }
    const QString& bitrate() const { return bitrate_; }
    bool playing() const { return playing_; }
    // A station plays, connects or waits to reconnect, on either engine.
    bool underway() const;
    int volume() const { return volume_; }
    bool muted() const;
    bool recording() const;
    // Whether the playback controls (Play, Stop, the grids' columns) take input; they are held back
    // while a station connects and buffers.
    bool controlsEnabled() const { return controlsEnabled_; }

    // --- Commands.
    // Opens a station: its title and address become current and it starts on the engine its flag
    // names; the station that played before stops and any pending reconnect is dropped.
    void openStation(const StationToOpen& station);
    void renameStation(const QString& title);
    // Connects the current station again on its engine (Play, a reconnect).
    void connectCurrentStation();
    void play();
    void stop();
    // Stops both engines' sound without outdating a worker: what opening another station does first.
    void stopEngines();
    void setVolume(int volume);
    void toggleMute();

    // --- Recording. The questions and the save dialog are the windows'; the take's state is here.
    RecordStep record();
    // The temporary file holds a take nobody saved; why it stopped (empty: the user left it).
    bool hasUnsavedTake() const;
    const QString& unsavedTakeCause() const { return unsavedTakeCause_; }
    void discardTake();
    // Copies the take to the chosen name; on failure returns the text to show, and the take stays.
    std::optional<QString> saveTake(const QString& chosen);

    // --- Beyond the original player: song recording, the recent titles and title notifications,
    // chosen in the tray menu and kept in choices.txt (restoreChoices reads them and the recent
    // titles at start-up).
    void restoreChoices();
    bool songRecording() const { return songRecording_; }
    // On: every song heard whole on the main engine goes to its own file in the music folder, under
    // Tembrik/<station>. A folder that cannot be written, a stream that cannot be cut into songs or a
    // full disk turns it off again with songRecordingStopped.
    void setSongRecording(bool on);
    // Where the songs of the open station go.
    std::filesystem::path songFolder() const;
    bool notifyTitles() const { return notifyTitles_; }
    void setNotifyTitles(bool on);
    const RecentTitles& recentTitles() const { return recent_; }

    // --- The second media player, created the first time a station needs it: libmpv costs memory
    // that most listeners, whose stations all play on the main engine, never need. Null until then.
    tembrik::mediaplayer::MediaPlayer* secondPlayer() const { return secondPlayer_; }
    tembrik::mediaplayer::MediaPlayer& ensureSecondPlayer();

    // --- Reports, on the GUI thread: a worker's or the engine's status, the end of the current
    // stream, and the download routine's outcome for the recording.
    void handleStatus(const StatusReport& report);
    void streamEnded(std::uint64_t request, std::chrono::milliseconds played);
    void recordingOutcome(const recording::RecordOutcome& outcome);
    void secondPlayerStatusChanged();

    // Runs out 5.5 s after a connection started or a recording ended and gives the playback
    // controls back if nothing else did ("Timer2").
    QTimer* const controlsReadyTimer;

signals:
    void stationChanged(const QString& title);
    void statusLineChanged(const QString& text);
    void bitrateChanged(const QString& bitrate);
    // Sound started or stopped on either engine.
    void playingChanged(bool playing);
    void volumeChanged(int volume);
    void mutedChanged(bool muted);
    // Emitted at every point where the player gives back or holds back the playback controls, even
    // when they are already in that state: a window may have enabled them by itself meanwhile.
    void controlsEnabledChanged(bool enabled);
    // A new title was heard on the open station (not a status text); the recent titles have it.
    void titleHeard(const QString& title);
    void songRecordingChanged(bool on);
    // Song recording went off by itself: why, in words for the user.
    void songRecordingStopped(const QString& message);
    void notifyTitlesChanged(bool on);

private:
    // Runs `what` on the player's thread (the GUI thread) from any thread, later, and not at all once
    // the player is gone: how the engine's threads report to it. `self` is made on the GUI thread.
    template <typename What> static void later(QPointer<PlayerCore> self, What what) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, what = std::move(what)] {
                if (self)
                    what(*self);
            },
            Qt::QueuedConnection);
    }
    void setStatusLine(const QString& text);
    void setPlaying(bool playing);
    void setControlsEnabled(bool enabled);
    void startControlsReadyTimer();
    void scheduleReconnect(std::chrono::milliseconds wait);
    // A user's choice (a station on either engine, Play, Stop) ends the automatic retries.
    void cancelPendingReconnect();
    void stopSecondPlayer();
    void startSecondPlayer(const std::string& url);
    void takeCutShort(const QString& cause);
    void titleReported(const QString& title);
    // Starts song recording on the main engine's current stream (a stream that just began to play).
    void recordSongsOnCurrentStream();
    void songRecordingFailed(const QString& reason);
    void saveChoices();

    QString stationTitle_;
    QString statusLine_;
    QString bitrate_;
    bool playing_ = false;
    int volume_ = 25;
    bool controlsEnabled_ = true;
    tembrik::mediaplayer::MediaPlayer* secondPlayer_ = nullptr;
    std::unique_ptr<playback::ReconnectPolicy> reconnect_;
    // The request the automatic reconnect made; while it is the current one, a failed open is retried
    // too, so a station whose source drops comes back by itself. 0: none.
    std::uint64_t autoReconnectRequest_ = 0;
    // Counts the user's choices; a retry scheduled before the latest one is stale.
    std::uint64_t userChoices_ = 0;
    // From a main-engine request until Stop, another engine's station, or a failure that is not
    // retried.
    bool mainEngineUnderway_ = false;
    // The take the Record button is saving: the end of its download is the save's own doing.
    std::uint64_t takeBeingSaved_ = 0;
    // What ended the unsaved take; empty when the user left it unsaved (a cancelled save dialog, a
    // failed copy, an earlier run of the program).
    QString unsavedTakeCause_;
    bool songRecording_ = false;
    bool notifyTitles_ = false;
    RecentTitles recent_;
    QString lastTitle_; // the last title heard on the open station; cleared when a station opens
};

// Settings of the second media player for players created from now on (tests use a silent output).
tembrik::mediaplayer::MediaPlayerConfig& SecondPlayerConfig();

} // namespace core
