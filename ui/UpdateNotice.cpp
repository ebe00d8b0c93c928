/*
 * Shows the "updates available" notice as a skinned modal window, placed on the primary screen at
 * each show, with one button that opens the product site and two ways to close. The constructor
 * builds the window with its background left until first show. showModal makes the notice a
 * transient of the main window before running RunModal, which returns once the window hides.
 * theUpdateNotice tracks the live notice and is cleared by its destructor.
 */
#include "UpdateNotice.h"

#include "MainWindow.h"
#include "ProductSite.h"
#include "SkinnedWindow.h"
#include "widgets/ImageControl.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWindow>

UpdateNotice* theUpdateNotice = nullptr;

namespace {} // namespace

QPoint UpdateWindowPosition(const QSize& screen) {
    // Example: 1366x768 gives (533, 284). The default QSize is -1x-1, and -1 / 2 truncates to 0,
    // so a missing screen gives (-150, -100).
    return {screen.width() / 2 - 150, screen.height() / 2 - 100};
}

UpdateNotice::~UpdateNotice() {
    if (theUpdateNotice == this)
        theUpdateNotice = nullptr;
}

UpdateNotice::UpdateNotice(QWidget* parent) : QWidget(parent) {
    setObjectName("Form4");
    theUpdateNotice = this;
    background =
        SetUpSkinnedWindow(this, QSize(302, 135), "Update", "update-background.png", SkinLoad::AtFirstShow);
    closeMark = new ImageControl(this);
    closeMark->setObjectName("Image2");
    closeMark->setGeometry(260, 4, 32, 25);
    closeMark->setCursor(Qt::PointingHandCursor);
    closeMark->setAccessibleName("Close");

    messageLabel = new QLabel("Tembrik\nUpdates available", this);
    messageLabel->setObjectName("sLabel1");
    messageLabel->setGeometry(69, 22, 147, 48);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setFont(ProgramFont(FontFace::Sans, 19));
    QPalette green = messageLabel->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    messageLabel->setPalette(green);

    updateButton = MakeWindowButton(this, "sButton1", {150, 88, 129, 25}, "Update");
    closeButton = MakeWindowButton(this, "sButton2", {32, 88, 105, 25}, "Close");
    // Overrides the hand cursor that MakeWindowButton gave it.
    closeButton->setCursor(Qt::ArrowCursor);
    // Tab goes from Update to Close, even though Close sits to the left.
    setTabOrder(updateButton, closeButton);

    connect(background, &ImageControl::pressedAt, this, &UpdateNotice::dragByBackground);
    connect(closeMark, &ImageControl::clicked, this, &UpdateNotice::onCloseMarkClicked);
    connect(updateButton, &QPushButton::clicked, this, &UpdateNotice::openDownloadPage);
    connect(closeButton, &QPushButton::clicked, this, &UpdateNotice::onCloseClicked);
    messageLabel->installEventFilter(this);
}

// Presses on the message drag the window. The press is not consumed.
bool UpdateNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == messageLabel && event->type() == QEvent::MouseButtonPress)
        dragByMessage(static_cast<QMouseEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

void UpdateNotice::showEvent(QShowEvent* e) {
    // The notice is placed again before every show, so reopening it after a drag puts it back at
    // the computed spot.
    placeOnScreen();
    QWidget::showEvent(e);
}

void UpdateNotice::showModal() {
    // Owned by the main window, as the window manager must know to keep it above that window: the
    // check shows it while the user may be busy with the main window.
    if (theMainWindow && theMainWindow != parentWidget()) {
        // winId makes both widgets native, so windowHandle below is not null even for a notice
        // that has never been shown.
        theMainWindow->winId();
        winId();
        windowHandle()->setTransientParent(theMainWindow->windowHandle());
    }
    RunModal(this);
}
void UpdateNotice::placeOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the position is computed from an invalid size.
    move(UpdateWindowPosition(screen ? screen->size() : QSize()));
}
void UpdateNotice::dragByBackground(QMouseEvent* e) {
    DragWindow(this, e);
}
void UpdateNotice::onCloseMarkClicked() {
    close();
}
void UpdateNotice::dragByMessage(QMouseEvent* e) {
    DragWindow(this, e);
}
void UpdateNotice::openDownloadPage() {
    // A browser that cannot be started is not reported.
    QDesktopServices::openUrl(QUrl(ProductSite() + "/"));
}
void UpdateNotice::onCloseClicked() {
    // Hiding the window ends the wait in RunModal, just as the close mark does.
    close();
}
