// The player's state and commands, the status reports of the engines, and the reconnect after a
// stream ends or fails.
#include "PlayerCore.h"

#include "app/PlayerState.h"
#include "playback/AudioApi.h"
#include "playback/EngineSetup.h"
#include "playback/MediaStatusText.h"
#include "playback/ReconnectPolicy.h"
#include "playback/StreamWorker.h"
#include "stations/StationStore.h"
#include "tembrik/mediaplayer/MediaPlayer.h"
#include "tembrik/mediaplayer/MediaPlayerConfig.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace core {

using tembrik::mediaplayer::MediaPlayer;
using tembrik::mediaplayer::PlayState;

namespace {

// The status line shown until an engine reports something else.
constexpr const char* IdleStatusLine = "Tembrik Dave 2.5";
// How long controls stay disabled after the first Connecting report before the timer enables them
// again.
constexpr std::chrono::milliseconds ControlsReadyAfter{5500};

} // namespace

// One shared configuration: ensureSecondPlayer copies it when it creates the player, so changes
// made here reach only a player created afterwards.
tembrik::mediaplayer::MediaPlayerConfig& SecondPlayerConfig() {
    static tembrik::mediaplayer::MediaPlayerConfig config;
    return config;
}

PlayerCore::PlayerCore(QObject* parent)
    : QObject(parent), controlsReadyTimer(new QTimer(this)),
      stationTitle_(QString::fromUtf8(tembrik::stations::IdleTitle)), statusLine_(IdleStatusLine),
      reconnect_(std::make_unique<playback::ReconnectPolicy>()) {
    controlsReadyTimer->setObjectName("Timer2");
    controlsReadyTimer->setInterval(ControlsReadyAfter);
    controlsReadyTimer->setSingleShot(true);
    // Recording keeps controls disabled: while it runs, the timeout does nothing.
    connect(controlsReadyTimer, &QTimer::timeout, this, [this] {
        if (!recording())
            setControlsEnabled(true);
    });
}

PlayerCore::~PlayerCore() = default;

bool PlayerCore::initEngine() {
    State().StatusReceiver = this;
    MainStatusChannel().open(this, [this](const StatusReport& r) { handleStatus(r); });
    // The hooks run on the engine's threads; what they report is looked at on this object's thread.
    const QPointer<PlayerCore> self(this);
    // The hooks capture a QPointer rather than this, so work handed on after this object is gone
    // has no live pointer to use.
    playback::SetWorkerHooks({
        .streamEnded =
            [self](std::uint64_t request, std::chrono::milliseconds played) {
                later(self, [request, played](PlayerCore& p) { p.streamEnded(request, played); });
            },
        .downloaded =
            [self](std::uint64_t request, const char* buffer, std::size_t length) {
                // The download routine runs on the engine's thread; only outcomes with an event
                // are passed on.
                const recording::RecordOutcome outcome = recording::DownloadRoutine(request, buffer, length);
                if (outcome.event != recording::RecordEvent::None)
                    later(self, [outcome](PlayerCore& p) { p.recordingOutcome(outcome); });
            },
    });
    playback::SetPlaybackStartedHook([self](std::uint64_t request) {
        later(self, [request](PlayerCore& p) {
            // A start from an outdated request is ignored, so an older connection that starts
            // after a newer one cannot mark the player as playing.
            if (request == playback::CurrentRequest()) {
                p.setPlaying(true);
                p.recordSongsOnCurrentStream();
            }
        });
    });
    return playback::InitEngine();
}

// Re-registers this as the status receiver because the engine is set up again; _Exit ends the
// process at once, without destructors or exit handlers.
void PlayerCore::resetEngine() {
    setStatusLine("No signal");
    playback::Audio().ChannelStop(State().StreamHandle);
    stopSecondPlayer();
    State().StatusReceiver = this;
    if (!playback::ReinitEngine()) {
        // Without a sound output there is nothing the program can do; say why rather than vanish.
        std::fputs("tembrik: no sound output could be opened (is a sound server running?)\n", stderr);
        std::_Exit(1);
    }
}

void PlayerCore::freeEngine() {
    // The channel closes first so no report arrives while workers are cancelled and the engine is
    // freed.
    MainStatusChannel().close();
    playback::CancelStreamWorkers();
    playback::FreeEngine();
}

bool PlayerCore::stationOpened() const {
    return stationTitle_ != QString::fromUtf8(tembrik::stations::IdleTitle);
}

bool PlayerCore::underway() const {
    // The second player counts as underway while it changes state, buffers or plays; otherwise
    // only the main engine's flag decides.
    if (secondPlayer_) {
        const PlayState state = secondPlayer_->playState();
        if (state == PlayState::Transitioning || state == PlayState::Buffering || state == PlayState::Playing)
            return true;
    }
    return mainEngineUnderway_;
}

bool PlayerCore::muted() const {
    return State().Muted != 0;
}

bool PlayerCore::recording() const {
    return State().RecordState != 0;
}

void PlayerCore::setStatusLine(const QString& text) {
    // Unchanged text emits nothing, unlike setPlaying and setControlsEnabled, which emit on every
    // call.
    if (text == statusLine_)
        return;
    statusLine_ = text;
    emit statusLineChanged(text);
}

void PlayerCore::setPlaying(bool playing) {
    // Every report counts, changed or not: a view that looks at what else plays (the sleep
    // inhibitor) does so after each stop, since opening a station stops the old one first.
    playing_ = playing;
    emit playingChanged(playing);
}

void PlayerCore::setControlsEnabled(bool enabled) {
    controlsEnabled_ = enabled;
    emit controlsEnabledChanged(enabled);
}

void PlayerCore::startControlsReadyTimer() {
    if (!controlsReadyTimer->isActive())
        controlsReadyTimer->start();
}

void PlayerCore::openStation(const StationToOpen& station) {
    PlayerState& s = State();
    // UseSecondPlayer holds "0" while the URL and title change and gets the station's engine value
    // only afterwards.
    s.UseSecondPlayer.set("0");
    s.CurrentUrl.set(station.url);
    lastTitle_.clear();
    renameStation(QString::fromStdString(station.title));
    s.UseSecondPlayer.set(station.engine);

    // Cancelling first makes any retry already scheduled stale before the engines stop. An engine
    // value other than the alternative flag or "0" leaves nothing playing.
    cancelPendingReconnect();
    stopEngines();
    if (station.engine == tembrik::stations::AlternativeEngineFlag)
        startSecondPlayer(station.url);
    else if (station.engine == "0")
        connectCurrentStation();
}

void PlayerCore::renameStation(const QString& title) {
    // The title is announced even when it stays: the station behind it changed.
    stationTitle_ = title;
    emit stationChanged(title);
}

void PlayerCore::connectCurrentStation() {
    PlayerState& s = State();
    // Only the main-engine path sets mainEngineUnderway_; the second player reports its own state
    // through underway().
    if (s.UseSecondPlayer.get() == "1") {
        ensureSecondPlayer().setUrl(QString::fromStdString(s.CurrentUrl.get()));
        ensureSecondPlayer().play();
        return;
    }
    mainEngineUnderway_ = true;
    playback::StartStreamWorker(s.CurrentUrl.get());
}

void PlayerCore::play() {
    cancelPendingReconnect();
    connectCurrentStation();
}

// Unlike stopEngines, Stop also frees the stream and outdates connecting workers.
void PlayerCore::stop() {
    cancelPendingReconnect();
    stopSecondPlayer();
    // Outdates a worker still connecting, so Stop stays stopped.
    playback::CancelStreamWorkers();
    playback::Audio().ChannelStop(State().StreamHandle);
    playback::Audio().StreamFree(State().StreamHandle);
    mainEngineUnderway_ = false;
    setPlaying(false);
}

// Stops output but leaves workers and the stream handle alone; openStation calls it after
// cancelling reconnects.
void PlayerCore::stopEngines() {
    stopSecondPlayer();
    playback::Audio().ChannelStop(State().StreamHandle);
    mainEngineUnderway_ = false;
    setPlaying(false);
}

void PlayerCore::stopSecondPlayer() {
    // A player never created has nothing to stop.
    if (secondPlayer_)
        secondPlayer_->stop();
}

void PlayerCore::startSecondPlayer(const std::string& url) {
    // A main-engine worker still connecting would report its failure later and reset the engines
    // under the second player: outdate it.
    playback::CancelStreamWorkers();
    ensureSecondPlayer().setUrl(QString::fromStdString(url));
    ensureSecondPlayer().play();
}

MediaPlayer& PlayerCore::ensureSecondPlayer() {
    if (!secondPlayer_) {
        // The player starts at the current volume instead of the shared configuration's; it is
        // owned by this object as its Qt parent.
        auto config = SecondPlayerConfig();
        config.initialVolume = volume_;
        secondPlayer_ = new MediaPlayer(config, this);
        secondPlayer_->setObjectName("WindowsMediaPlayer1");
        connect(secondPlayer_, &MediaPlayer::statusChanged, this, &PlayerCore::secondPlayerStatusChanged);
    }
    return *secondPlayer_;
}

void PlayerCore::setVolume(int volume) {
    // As a slider: only a change moves the engines (muting at 0 makes no call).
    if (volume == volume_)
        return;
    PlayerState& s = State();
    volume_ = volume;
    s.VolumePosition = volume;
    if (secondPlayer_)
        secondPlayer_->setVolume(volume);
    // The engine takes 0.0–1.0: a volume of 40 becomes 0.4.
    playback::Audio().ChannelSetVolume(s.StreamHandle, static_cast<float>(volume) / 100.0f);
    // Any audible volume clears the mute flag; setting 0 leaves the flag as it was.
    if (volume > 0)
        s.Muted = 0;
    emit volumeChanged(volume);
}

void PlayerCore::toggleMute() {
    PlayerState& s = State();
    // Muting at volume 0 stores 0, so unmuting then restores 0. mutedChanged is emitted on every
    // toggle.
    if (s.Muted == 0) {
        s.VolumeBeforeMute = volume_;
        setVolume(0);
        s.Muted = 1;
    } else {
        setVolume(s.VolumeBeforeMute);
        s.Muted = 0;
    }
    emit mutedChanged(s.Muted != 0);
}

void PlayerCore::handleStatus(const StatusReport& report) {
    switch (report.code) {
    case StatusConnecting:
        setPlaying(false);
        setStatusLine("Connection...");
        startControlsReadyTimer();
        setControlsEnabled(false);
        break;
    case StatusFailed:
        setPlaying(false);
        setStatusLine("Stopped");
        resetEngine();
        setControlsEnabled(true);
        // Keeps retrying only when the failed request is the one the last automatic reconnect
        // started; a request the user started, with autoReconnectRequest_ cleared to 0 by
        // cancelPendingReconnect, just stops.
        mainEngineUnderway_ =
            autoReconnectRequest_ != 0 && autoReconnectRequest_ == playback::CurrentRequest();
        if (mainEngineUnderway_)
            scheduleReconnect(reconnect_->NextWait(std::chrono::milliseconds(0)));
        break;
    case StatusBuffering:
        setStatusLine(QString::asprintf("Buffering... %d%%", report.value));
        setControlsEnabled(false);
        break;
    case StatusTitle:
        titleReported(report.text);
        // RecordState 2 prefixes the title; other non-zero states leave the status line as it was.
        if (State().RecordState == 0) {
            setStatusLine(report.text);
            setControlsEnabled(true);
        } else if (State().RecordState == 2) {
            setStatusLine("Recording: " + report.text);
        }
        break;
    case StatusHeaders:
        break;
    }
}

void PlayerCore::streamEnded(std::uint64_t request, std::chrono::milliseconds played) {
    // A report from an outdated request is dropped, so a stream the user already left starts no
    // retry.
    if (request != playback::CurrentRequest())
        return;
    setPlaying(false);
    // The time played goes to the policy, which picks the wait from it.
    scheduleReconnect(reconnect_->NextWait(played));
}

void PlayerCore::scheduleReconnect(std::chrono::milliseconds wait) {
    const auto reconnect = [this] {
        connectCurrentStation();
        // Taken after connecting so it holds the request that reconnect started; a failure of that
        // request in handleStatus then retries again.
        autoReconnectRequest_ = playback::CurrentRequest();
    };
    if (wait.count() == 0) {
        reconnect();
        return;
    }
    // Nothing is connecting until the wait is over.
    setStatusLine("No signal");
    // A newer play request or a choice of the user's (a station on the second player starts no
    // request) makes this retry stale.
    const auto request = playback::CurrentRequest();
    // Captures the request and the count of user choices: Stop during the wait raises
    // userChoices_, say from 3 to 4, so the captured 3 no longer matches and nothing reconnects.
    QTimer::singleShot(wait, this, [this, request, choices = userChoices_, reconnect] {
        if (request == playback::CurrentRequest() && choices == userChoices_)
            reconnect();
    });
}

void PlayerCore::cancelPendingReconnect() {
    // Each user command raises the count, making every retry scheduled before it stale.
    ++userChoices_;
    autoReconnectRequest_ = 0;
    reconnect_->Reset();
}

void PlayerCore::secondPlayerStatusChanged() {
    // Any state but Playing reports not playing; a Stopped player changes nothing else.
    setPlaying(secondPlayer_->playState() == PlayState::Playing);
    if (secondPlayer_->playState() == PlayState::Stopped)
        return;
    const QString status = secondPlayer_->status();
    // A status that carries a bitrate is kept, announced and shown; any other status is shown as
    // it stands.
    if (const auto bitrate = playback::BitrateFromStatus(status)) {
        bitrate_ = *bitrate;
        emit bitrateChanged(bitrate_);
        setStatusLine(*bitrate);
        return;
    }
    setStatusLine(status);
}

} // namespace core
