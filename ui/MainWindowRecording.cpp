// The Record button: the player records and restarts the station; the window asks what the user
// wants of a take that waits unsaved and under which name a finished take is saved.
#include "MainWindowRecording.h"

#include "ErrorBox.h"
#include "MainWindow.h"

#include "core/PlayerCore.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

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

QString AskSaveName(QWidget* parent) {
    asking = true;
    const QString chosen = saveNameDialog ? saveNameDialog(parent) : ShowSaveDialog(parent);
    asking = false;
    return chosen;
}

// Saves the take under the chosen name; a failure keeps it where it is, unsaved, and says so.
void SaveTake(core::PlayerCore& player, QWidget* parent, const QString& chosen) {
    if (const auto error = player.saveTake(chosen))
        ShowErrorBox(*error, parent);
}

// Record pressed while the temporary file holds a take nobody saved: the user saves it, discards it
// or keeps it for later. True when it was discarded and the new recording may start.
bool SettleUnsavedTake(core::PlayerCore& player, QWidget* parent) {
    QString text = QStringLiteral("The last recording has not been saved");
    if (!player.unsavedTakeCause().isEmpty())
        text += " (it stopped: " + player.unsavedTakeCause() + ")";
    text += QStringLiteral(". A new recording would replace it.");
    asking = true;
    const UnsavedTakeAnswer answer =
        unsavedTakeQuestion ? unsavedTakeQuestion(parent, text) : ShowUnsavedTakeQuestion(parent, text);
    asking = false;
    switch (answer) {
    case UnsavedTakeAnswer::Save:
        if (const QString chosen = AskSaveName(parent); !chosen.isEmpty())
            SaveTake(player, parent, chosen);
        return false;
    case UnsavedTakeAnswer::Discard:
        player.discardTake();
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

void MainWindow::onRecordClicked() {
    if (asking)
        return;
    for (;;) {
        switch (player_.record()) {
        case core::RecordStep::SecondEngine:
            ShowMessage("Turn off WMP engine.", this);
            return;
        case core::RecordStep::UnsavedTake:
            if (!SettleUnsavedTake(player_, this))
                return;
            continue; // discarded: the new recording starts
        case core::RecordStep::Started:
        case core::RecordStep::Withdrawn:
            return;
        case core::RecordStep::Finished:
            // The station plays again while the dialog is open.
            if (const QString chosen = AskSaveName(this); !chosen.isEmpty())
                SaveTake(player_, this, chosen);
            return;
        }
    }
}
