// The player's recording: the Record command's steps, the download routine's outcomes, and the take
// that waits to be saved. The first press asks the download routine to record the station that
// plays; the second restarts the station and leaves the take for the caller to name. A take that
// ended otherwise (the station, Stop from outside, a full disk) or was not saved is offered again
// before a new recording could replace it.
#include "PlayerCore.h"

#include "app/PlayerState.h"
#include "recording/SaveRecording.h"

#include <QTimer>

namespace core {

namespace {

const QString RecordingPrefix = QStringLiteral("Идёт запись: ");

// How long the save waits for the stopped stream's download to end before it closes the file itself.
constexpr std::chrono::seconds DownloadEndWait{5};

} // namespace

bool PlayerCore::hasUnsavedTake() const {
    return recording::HasUnsavedTake();
}

void PlayerCore::discardTake() {
    recording::DiscardTake();
    unsavedTakeCause_.clear();
}

RecordStep PlayerCore::record() {
    if (State().UseSecondPlayer.get() == "1")
        return RecordStep::SecondEngine;
    if (recording::HasUnsavedTake())
        return RecordStep::UnsavedTake;
    if (recording::RequestRecording()) {
        setControlsEnabled(false);
        setStatusLine(RecordingPrefix + statusLine_);
        return RecordStep::Started;
    }
    // No block has come since the request, so there is nothing of this recording to save: the
    // second press withdraws the request.
    if (recording::CancelRequest()) {
        setControlsEnabled(true);
        if (statusLine_.startsWith(RecordingPrefix))
            setStatusLine(statusLine_.mid(RecordingPrefix.size()));
        return RecordStep::Withdrawn;
    }
    // Stop ends the recorded stream's download, which closes the file; the station plays again
    // while the caller asks for a name.
    takeBeingSaved_ = recording::CurrentTake();
    setControlsEnabled(true);
    stop();
    play();
    startControlsReadyTimer();
    // Until it is saved, the take is one the user left: the next recording asks before it replaces it.
    unsavedTakeCause_.clear();
    return RecordStep::Finished;
}

std::optional<QString> PlayerCore::saveTake(const QString& chosen) {
    recording::WaitForRecordingClosed(DownloadEndWait);
    const std::filesystem::path target = recording::SaveTarget(chosen.toStdString());
    if (const auto error = recording::SaveRecording(target))
        return QStringLiteral("The recording could not be saved as \"%1\": %2. It is kept in \"%3\".")
            .arg(QString::fromStdString(target.string()), QString::fromStdString(*error),
                 QString::fromStdString(recording::RecordTempPath().string()));
    unsavedTakeCause_.clear();
    return std::nullopt;
}

void PlayerCore::takeCutShort(const QString& cause) {
    if (!recording::HasUnsavedTake()) {
        setStatusLine("Recording stopped: " + cause);
        return;
    }
    unsavedTakeCause_ = cause;
    setStatusLine("Recording stopped: " + cause + ". Press Record to save it.");
}

void PlayerCore::recordingOutcome(const recording::RecordOutcome& outcome) {
    const QString reason = QString::fromStdString(outcome.reason);
    switch (outcome.event) {
    case recording::RecordEvent::None:
        break;
    case recording::RecordEvent::Ended:
        // Stop from the tray or a hot key, or the server, ended it: the controls come back as after a
        // connection.
        startControlsReadyTimer();
        if (outcome.take != takeBeingSaved_ && outcome.take == recording::CurrentTake())
            takeCutShort(reason);
        break;
    case recording::RecordEvent::StartFailed:
        setControlsEnabled(true);
        setStatusLine("Recording could not start: " + reason);
        break;
    case recording::RecordEvent::WriteFailed:
        setControlsEnabled(true);
        takeCutShort(reason);
        break;
    }
}

} // namespace core
