/*
 * Builds the borderless station editor window, fills it from the open station's state and writes
 * the user's edits back into that station's file. The constructor sets up the skinned window with
 * its background left until first show, places the fields and buttons, and routes mouse presses on
 * the title and the two edits through eventFilter. fillFromCurrentStation loads the fields,
 * showModal runs until the window hides, and save writes the file before updating PlayerState and
 * the main window's player. theStationEditor points at the live editor and is cleared by its
 * destructor.
 */
#include "StationEditor.h"

#include "ErrorBox.h"
#include "MainWindow.h"
#include "SkinnedWindow.h"
#include "widgets/ImageControl.h"
#include "widgets/RoundedPanel.h"
#include "widgets/ShadowLabel.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"
#include "stations/Logo.h"
#include "stations/StationStore.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>

using namespace tembrik::stations;

// Set by the constructor; the destructor clears it only while it still points at that editor, so
// destroying an older editor never unsets a newer one.
StationEditor* theStationEditor = nullptr;

namespace {

// Each edit starts out holding its placeholder as real text; a press clears it only while the text
// is exactly this, so anything the user typed is kept.
constexpr const char* TitlePlaceholder = "Name";
constexpr const char* UrlPlaceholder = "URL";

// The placeholder also serves as the accessible name. The white base and black text are set
// explicitly rather than taken from the window's palette.
QLineEdit* MakeEdit(QWidget* parent, QRect place, const char* text) {
    auto* e = new QLineEdit(text, parent);
    e->setGeometry(place);
    e->setAccessibleName(text);
    QFont f = ProgramFont(FontFace::Sans, 16);
    e->setFont(f);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    e->setPalette(pal);
    return e;
}

// Children of the panel are placed in the window's client coordinates, like the window's own.
QRect OnPanel(QRect place, QPoint panelTopLeft) {
    // Example: with the panel at (5, 37), the logo's client place (10, 41) becomes (5, 4) inside
    // the panel.
    return place.translated(-panelTopLeft);
}

} // namespace

QPoint EditorPosition(const QSize& screen) {
    // Example: on a 1920x1080 screen the editor opens at (460, 340).
    return {screen.width() / 2 - 500, screen.height() / 2 - 200};
}

StationEditor::~StationEditor() {
    if (theStationEditor == this)
        theStationEditor = nullptr;
}

StationEditor::StationEditor(QWidget* parent) : QWidget(parent) {
    setObjectName("Form3");
    theStationEditor = this;
    background =
        SetUpSkinnedWindow(this, QSize(497, 164), "Editor", "editor-background.png", SkinLoad::AtFirstShow);

    titleLabel = new QLabel("Radio station Editor", this);
    titleLabel->setObjectName("sLabel1");
    titleLabel->setFont(ProgramFont(FontFace::Gothic, 17, true));
    QPalette black = titleLabel->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    titleLabel->setPalette(black);
    titleLabel->move(40, 13);
    titleLabel->adjustSize();

    windowIcon = new ImageControl(this);
    windowIcon->setObjectName("Image4");
    windowIcon->setGeometry(13, 10, 25, 26);
    windowIcon->setCursor(Qt::ArrowCursor);
    try {
        windowIcon->setPicture(LoadProgramPicture("window-icon.png"));
    } catch (const std::exception&) {
        // Only decoration.
    }

    closeMark = new ImageControl(this);
    closeMark->setObjectName("Image2");
    closeMark->setGeometry(457, 4, 32, 25);
    closeMark->setCursor(Qt::PointingHandCursor);
    closeMark->setAccessibleName("Close");

    // Used both for the panel's own geometry and to turn its children's client places into panel
    // coordinates through OnPanel.
    const QPoint panelAt(5, 37);
    panel = new RoundedPanel(10, 2, this);
    panel->setObjectName("RbPanel1");
    panel->setGeometry(QRect(panelAt, QSize(488, 122)));

    logo = new ImageControl(panel);
    logo->setObjectName("Image3");
    logo->setGeometry(OnPanel({10, 41, 85, 82}, panelAt));
    logo->setStretch(true);
    logo->setCursor(Qt::ArrowCursor);
    logo->setAccessibleName("Logo");

    secondPlayerBox = new QCheckBox("Use alternative connect engine (WMP)", panel);
    secondPlayerBox->setObjectName("sCheckBox1");
    secondPlayerBox->setGeometry(OnPanel({98, 107, 212, 19}, panelAt));
    QPalette blue = secondPlayerBox->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 206));
    secondPlayerBox->setPalette(blue);

    // The edits are children of the window rather than the panel, so their places are already
    // client coordinates and are not translated.
    titleEdit = MakeEdit(this, {100, 41, 390, 28}, TitlePlaceholder);
    titleEdit->setObjectName("sEdit1");
    urlEdit = MakeEdit(this, {100, 74, 390, 28}, UrlPlaceholder);
    urlEdit->setObjectName("sEdit2");
    saveButton = MakeWindowButton(this, "sButton1", {280, 129, 102, 27}, "SAVE");
    okButton = MakeWindowButton(this, "sButton2", {388, 129, 102, 27}, "OK");

    connect(background, &ImageControl::pressedAt, this, &StationEditor::dragByBackground);
    connect(closeMark, &ImageControl::clicked, this, &StationEditor::onCloseMarkClicked);
    connect(saveButton, &QPushButton::clicked, this, &StationEditor::save);
    connect(okButton, &QPushButton::clicked, this, &StationEditor::onOkClicked);
    titleLabel->installEventFilter(this);
    titleEdit->installEventFilter(this);
    urlEdit->installEventFilter(this);
}

// A press on the title drags the window, and a press on an edit clears its placeholder. The event
// is never consumed, so the edits still receive the press and take focus.
bool StationEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (watched == titleLabel)
            dragByTitle(press);
        else if (watched == titleEdit)
            titleEditClicked();
        else if (watched == urlEdit)
            urlEditClicked();
    }
    return QWidget::eventFilter(watched, event);
}

void StationEditor::showModal() {
    RunModal(this);
}

void StationEditor::fillFromCurrentStation() {
    const PlayerState& s = State();
    if (theMainWindow)
        titleEdit->setText(theMainWindow->player().stationTitle());
    urlEdit->setText(QString::fromStdString(s.CurrentUrl.get()));
    // The box is ticked only when the stored value equals AlternativeEngineFlag; any other value
    // leaves it clear.
    secondPlayerBox->setChecked(s.UseSecondPlayer.get() == AlternativeEngineFlag);
    // A station without a picture shows none rather than the previous station's logo.
    logo->setPicture(QPixmap::fromImage(LoadLogo(s.CurrentStation, logo->size())));
}

void StationEditor::save() {
    const int station = State().CurrentStation;
    // Only an opened station has a file to save into; nothing may create play0.txt.
    if (station <= 0)
        return;
    try {
        // The engine is written as "1" when the box is ticked and "0" otherwise.
        const StationFile file{urlEdit->text().toStdString(), titleEdit->text().toStdString(),
                               secondPlayerBox->isChecked() ? "1" : "0"};
        WriteStationFile(station, file);
        // PlayerState and the player's title change only after WriteStationFile returns. A failed
        // write throws past both, leaving them unchanged, and shows the message in a box over the
        // editor.
        State().CurrentUrl.set(file.Url);
        if (theMainWindow)
            theMainWindow->player().renameStation(titleEdit->text());
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()), this);
    }
}

void StationEditor::onOkClicked() {
    // Closing hides the window, which ends the wait in RunModal.
    close();
}

void StationEditor::onCloseMarkClicked() {
    close();
}

void StationEditor::titleEditClicked() {
    if (titleEdit->text() == TitlePlaceholder)
        titleEdit->clear();
}

void StationEditor::urlEditClicked() {
    if (urlEdit->text() == UrlPlaceholder)
        urlEdit->clear();
}

// DragWindow's result, whether the window manager moves the window, is not needed here.
void StationEditor::dragByBackground(QMouseEvent* e) {
    DragWindow(this, e);
}

void StationEditor::dragByTitle(QMouseEvent* e) {
    DragWindow(this, e);
}
