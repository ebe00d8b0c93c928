#pragma once
// Recording on the main window: the save dialog and the question about an unsaved take. The Record
// button's action is MainWindow::onRecordClicked.
#include <QString>

#include <functional>

class QWidget;

// Asks for the name to save a recording under; an empty name means the user cancelled. The program
// shows the save dialog; tests answer in its place.
using SaveNameDialog = std::function<QString(QWidget* parent)>;
void SetSaveNameDialogForTesting(SaveNameDialog dialog); // empty: the real dialog again

// What the user does with a take that was not saved when Record is pressed again: save it now,
// discard it for the new recording, or keep it and record nothing. The program asks with a message
// box holding `text`; tests answer in its place.
enum class UnsavedTakeAnswer { Save, Discard, Keep };
using UnsavedTakeQuestion = std::function<UnsavedTakeAnswer(QWidget* parent, const QString& text)>;
void SetUnsavedTakeQuestionForTesting(UnsavedTakeQuestion question); // empty: the real box again
