// The Record button: the first press asks the download routine to record the station that plays,
// the second restarts the station and saves what was recorded under a name the user chooses. A take
// that ended otherwise (the station, Stop from outside, a full disk) or was not saved is offered again
// before a new recording could replace it.
#include "MainWindowRecording.h"

#include "ErrorBox.h"
#include "MainWindow.h"
#include "widgets/ShadowLabel.h"

#include "app/PlayerState.h"
#include "recording/DownloadRoutine.h"
#include "recording/SaveRecording.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

const QString RecordingPrefix = QStringLiteral("Идёт запись: ");

// How long the save waits for the stopped stream's download to end before it closes the file itself.
constexpr std::chrono::seconds DownloadEndWait{5};

QString ShowSaveDialog(QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, QString(), QString(), QStringLiteral("MP3 files (*.mp3)"),
                                        nullptr, QFileDialog::DontConfirmOverwrite);
}

UnsavedTakeAnswer ShowUnsavedTakeQuestion(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text, QMessageBox::NoButton,
                    parent);
    QPushButton* save = box.addButton(QStringLiteral("Save..."), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save)
        return UnsavedTakeAnswer::Save;
    return box.clickedButton() == discard ? UnsavedTakeAnswer::Discard : UnsavedTakeAnswer::Keep;
}

SaveNameDialog saveNameDialog;           // GUI thread only; empty: ShowSaveDialog
UnsavedTakeQuestion unsavedTakeQuestion; // GUI thread only; empty: ShowUnsavedTakeQuestion

// True while the save dialog or the question about an unsaved take is open: the Record hot key
// still reaches the window then, and a new recording would overwrite the take being asked about.
bool asking = false; // GUI thread only

// What ended the unsaved take, for the question that offers it; empty when the user left it
// unsaved (a cancelled save dialog, a failed copy, an earlier run of the program). GUI thread only.
QString unsavedTakeCause;

// The take the Record button is saving: the end of its download is the save's own doing. GUI thread
// only.
std::uint64_t takeBeingSaved = 0;

void StartControlsReadyTimer(MainWindow& form) {
    if (!form.controlsReadyTimer->isActive())
        form.controlsReadyTimer->start();
}

// A take ended by the station, Stop from outside the window or a full disk: the label says why and
// that Record saves it.
void TakeCutShort(MainWindow& form, const QString& cause) {
    if (!recording::HasUnsavedTake()) {
        form.nowPlaying->setCaption("Recording stopped: " + cause);
        return;
    }
    unsavedTakeCause = cause;
    form.nowPlaying->setCaption("Recording stopped: " + cause + ". Press Record to save it.");
}

// On the GUI thread, after the download routine ended or gave up a recording.
void RecordingChanged(MainWindow& form, const recording::RecordOutcome& outcome) {
    const QString reason = QString::fromStdString(outcome.reason);
    switch (outcome.event) {
    case recording::RecordEvent::None:
        break;
    case recording::RecordEvent::Ended:
        // Stop from the tray or a hot key, or the server, ended it: the controls come back as after
        // a connection.
        StartControlsReadyTimer(form);
        if (outcome.take != takeBeingSaved && outcome.take == recording::CurrentTake())
            TakeCutShort(form, reason);
        break;
    case recording::RecordEvent::StartFailed:
        form.enablePlaybackControls();
        form.nowPlaying->setCaption("Recording could not start: " + reason);
        break;
    case recording::RecordEvent::WriteFailed:
        form.enablePlaybackControls();
        TakeCutShort(form, reason);
        break;
    }
}

QString AskSaveName(QWidget* parent) {
    asking = true;
    const QString chosen = saveNameDialog ? saveNameDialog(parent) : ShowSaveDialog(parent);
    asking = false;
    return chosen;
}

// Saves the take in the temporary file under the chosen name; a failure keeps it there, unsaved.
void SaveTake(QWidget* parent, const QString& chosen) {
    const std::filesystem::path target = recording::SaveTarget(chosen.toStdString());
    if (const auto error = recording::SaveRecording(target)) {
        ShowErrorBox(QStringLiteral("The recording could not be saved as \"%1\": %2. It is kept in \"%3\".")
                         .arg(QString::fromStdString(target.string()), QString::fromStdString(*error),
                              QString::fromStdString(recording::RecordTempPath().string())),
                     parent);
        return;
    }
    unsavedTakeCause.clear();
}

// Record pressed while the temporary file holds a take nobody saved: the user saves it, discards it
// or keeps it for later. True when it was discarded and the new recording may start.
bool SettleUnsavedTake(QWidget* parent) {
    QString text = QStringLiteral("The last recording has not been saved");
    if (!unsavedTakeCause.isEmpty())
        text += " (it stopped: " + unsavedTakeCause + ")";
    text += QStringLiteral(". A new recording would replace it.");
    asking = true;
    const UnsavedTakeAnswer answer =
        unsavedTakeQuestion ? unsavedTakeQuestion(parent, text) : ShowUnsavedTakeQuestion(parent, text);
    asking = false;
    switch (answer) {
    case UnsavedTakeAnswer::Save:
        if (const QString chosen = AskSaveName(parent); !chosen.isEmpty())
            SaveTake(parent, chosen);
        return false;
    case UnsavedTakeAnswer::Discard:
        recording::DiscardTake();
        unsavedTakeCause.clear();
        return true;
    case UnsavedTakeAnswer::Keep:
        break;
    }
    return false;
}

} // namespace

void SetSaveNameDialogForTesting(SaveNameDialog dialog) {
    saveNameDialog = std::move(dialog);
}

void SetUnsavedTakeQuestionForTesting(UnsavedTakeQuestion question) {
    unsavedTakeQuestion = std::move(question);
}

std::function<void(std::uint64_t, const char*, std::size_t)> RecordingDownloadRoutine(MainWindow* form) {
    // The window is looked at only on its own thread: a stream of a window that is gone by then
    // (shutdown, tests) changes nothing.
    return
        [window = QPointer<MainWindow>(form)](std::uint64_t request, const char* buffer, std::size_t length) {
            const recording::RecordOutcome outcome = recording::DownloadRoutine(request, buffer, length);
            if (outcome.event != recording::RecordEvent::None)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [window, outcome] {
                        if (window)
                            RecordingChanged(*window, outcome);
                    },
                    Qt::QueuedConnection);
        };
}

void MainWindow::onRecordClicked() {
    if (State().UseSecondPlayer.get() == "1") {
        ShowMessage("Turn off WMP engine.", this);
        return;
    }
    if (asking)
        return;
    if (recording::HasUnsavedTake() && !SettleUnsavedTake(this))
        return;
    if (recording::RequestRecording()) {
        disablePlaybackControls();
        nowPlaying->setCaption(RecordingPrefix + nowPlaying->text());
        return;
    }
    // No block has come since the request, so there is nothing of this recording to save: the
    // second press withdraws the request.
    if (recording::CancelRequest()) {
        enablePlaybackControls();
        if (nowPlaying->text().startsWith(RecordingPrefix))
            nowPlaying->setCaption(nowPlaying->text().mid(RecordingPrefix.size()));
        return;
    }

    // Stop ends the recorded stream's download, which closes the file; the station plays again
    // while the dialog is open.
    takeBeingSaved = recording::CurrentTake();
    enablePlaybackControls();
    onStopClicked();
    onPlayClicked();
    StartControlsReadyTimer(*this);
    const QString chosen = AskSaveName(this);
    if (chosen.isEmpty()) {
        // Kept for later: the next recording asks before it replaces it.
        unsavedTakeCause.clear();
        return;
    }
    recording::WaitForRecordingClosed(DownloadEndWait);
    SaveTake(this, chosen);
}
