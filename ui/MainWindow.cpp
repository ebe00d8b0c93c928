/*
 * Builds the skinned main window of the player and wires it to a PlayerCore, which is either
 * passed in or owned. The constructor runs its steps in a fixed order. createControls lays out
 * every widget at fixed coordinates, and createTrayIcon builds the tray menu and icon. bindEvents
 * then connects all of them, and startUp runs the start-up sequence. Only then is the background
 * picture put on. Secondary windows are made lazily, once, through a function stored by
 * makeSecondaryWindowsWith.
 */
#include "MainWindow.h"

#include "AboutWindow.h"
#include "ErrorBox.h"
#include "FindStations.h"
#include "SkinnedWindow.h"
#include "widgets/ImageControl.h"
#include "widgets/LogoGrid.h"
#include "widgets/ShadowLabel.h"
#include "widgets/SkinSlider.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>

#include <utility>

// Set by each constructor and cleared by the destructor only while it still points at that window,
// so destroying an older window never clears a newer one's pointer.
MainWindow* theMainWindow = nullptr;

namespace {

// Sets position and size separately from place; the tooltip is set only for a non-empty hint, and
// the hand cursor marks labels that act as links.
ShadowLabel* MakeLabel(QWidget* parent, QRect place, const QString& caption, QFont font, const QString& hint,
                       bool handCursor) {
    auto* l = new ShadowLabel(parent);
    l->setFont(font);
    l->move(place.topLeft());
    l->resize(place.size());
    l->setCaption(caption);
    if (!hint.isEmpty())
        l->setToolTip(hint);
    if (handCursor)
        l->setCursor(Qt::PointingHandCursor);
    return l;
}

// Every image control gets the hand cursor and its hint, whether or not its picture loads.
ImageControl* MakeImage(QWidget* parent, QRect place, const char* picture, const QString& hint) {
    auto* i = new ImageControl(parent);
    i->setGeometry(place);
    i->setCursor(Qt::PointingHandCursor);
    i->setHint(hint);
    try {
        i->setPicture(LoadProgramPicture(picture));
    } catch (const std::exception&) {
        // A missing picture leaves an invisible click area; the control still works.
    }
    return i;
}

// Without its glyph the button shows the hint as text. The accessible name is always the hint, but
// the tooltip appears only when showHint is set. NoFocus keeps a click from taking keyboard focus.
QPushButton* MakePictureButton(QWidget* parent, QRect place, const char* glyph, const QString& hint,
                               bool showHint) {
    auto* b = new QPushButton(parent);
    b->setGeometry(place);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    try {
        b->setIcon(QIcon(LoadProgramPicture(glyph)));
    } catch (const std::exception&) {
        b->setText(hint);
    }
    b->setIconSize(QSize(16, 16));
    b->setAccessibleName(hint);
    if (showHint)
        b->setToolTip(hint);
    // Each picture button starts disabled.
    b->setEnabled(false);
    return b;
}

// Hidden, yet still reachable through click(), as the import shortcut in bindEvents does.
QPushButton* MakeHiddenButton(QWidget* parent, const QString& caption, QRect place) {
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(place);
    b->hide();
    return b;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : MainWindow(nullptr, TrayIcon::Now, parent) {}

MainWindow::MainWindow(core::PlayerCore& player, QWidget* parent)
    : MainWindow(&player, TrayIcon::Now, parent) {}

MainWindow::MainWindow(core::PlayerCore& player, TrayIcon tray) : MainWindow(&player, tray, nullptr) {}

// ownPlayer_ is made only when no player is given, and player_ binds to whichever exists. This
// needs ownPlayer_ to be initialised before player_.
MainWindow::MainWindow(core::PlayerCore* player, TrayIcon tray, QWidget* parent)
    : QWidget(parent), ownPlayer_(player ? nullptr : std::make_unique<core::PlayerCore>()),
      player_(player ? *player : *ownPlayer_) {
    setObjectName("Form1");
    // Set before the controls are built, so anything reached during construction already finds
    // this window.
    theMainWindow = this;
    createControls();
    createTrayIcon(tray);
    // bindEvents connects pointers made by the two calls above, so it must come after them.
    bindEvents();
    startUp();
    // Last, so that decoding the largest picture ahead has had the whole construction's time.
    PutSkin(this, background, "main-background.png");
}

MainWindow::~MainWindow() {
    // Frees the player's engine before the window's children go.
    tearDown();
    if (theMainWindow == this)
        theMainWindow = nullptr;
}

// The names must stay in step with the pictures that createControls, createTrayIcon and the
// constructor load.
std::vector<std::string> MainWindow::picturesBeforeShow() {
    // createControls: the program icon, the images and the buttons; createTrayIcon: the menu; the
    // background at the end of the construction.
    return {"tembrik-16.png", "tembrik-32.png",   "tembrik-48.png", "vol.png",       "notfav.png",
            "close.png",      "minimize.png",     "info.png",       "options.png",   "edit.png",
            "play.png",       "record.png",       "stop.png",       "menu-play.png", "menu-stop.png",
            "menu-mute.png",  "menu-options.png", "menu-help.png",  "menu-exit.png", "main-background.png"};
}

void MainWindow::createControls() {
    // SkinLoad::Later leaves the background picture off for now; the PutSkin call at the end of
    // the constructor puts it on. The window is 501 by 373.
    background =
        SetUpSkinnedWindow(this, QSize(501, 373), "Tembrik Dave 2.1", "main-background.png", SkinLoad::Later);
    background->setCursor(Qt::ArrowCursor);
    move(338, 204);
    // Takes the application palette rather than one inherited from the parent.
    setPalette(QApplication::palette());

    const QFont gothic12 = ProgramFont(FontFace::Gothic, 12);
    allStationsLink =
        MakeLabel(this, {17, 350, 98, 17}, "RADIO STATIONS", gothic12, "All Radio Stations", true);
    allStationsLink->setObjectName("RxLabel2");
    allStationsLink->setShadowColor(Qt::white);
    favouritesLink = MakeLabel(this, {201, 350, 72, 17}, "FAVOURITES", gothic12, "Favourites", true);
    favouritesLink->setObjectName("RxLabel3");
    muteIcon = MakeImage(this, {191, 52, 18, 17}, "vol.png", "Mute On");
    muteIcon->setObjectName("Image2");
    // The label and the slider both start from the player's volume; the slider's range is 0 to
    // 100.
    volumeLabel = MakeLabel(this, {463, 50, 18, 20}, QString::number(player_.volume()),
                            ProgramFont(FontFace::Gothic, 15), "Volume", false);
    volumeLabel->setObjectName("RxLabel5");
    stationTitle = MakeLabel(this, {39, 9, 332, 23}, player_.stationTitle(),
                             ProgramFont(FontFace::Gothic, 20, true), QString(), false);
    stationTitle->setObjectName("RxLabel6");
    favouriteStar = MakeImage(this, {8, 10, 30, 31}, "notfav.png", "Add to Favourites");
    favouriteStar->setObjectName("Image3");
    closeIcon = MakeImage(this, {456, 3, 33, 31}, "close.png", "Close Tembrik");
    closeIcon->setObjectName("Image4");
    minimizeIcon = MakeImage(this, {420, 3, 33, 31}, "minimize.png", "Minimize to tray");
    minimizeIcon->setObjectName("Image5");
    siteLink = MakeLabel(this, {328, 350, 107, 17}, "tembrik.radio", ProgramFont(FontFace::Gothic, 13),
                         QString(), true);
    siteLink->setObjectName("RxLabel1");
    siteLink->setAccessibleDescription("Opens the product site");
    aboutIcon = MakeImage(this, {475, 350, 17, 18}, "info.png", "Tembrik Dave\nHotKeys information");
    aboutIcon->setObjectName("Image6");
    optionsIcon = MakeImage(this, {456, 350, 17, 17}, "options.png", "Options");
    optionsIcon->setObjectName("Image7");
    editIcon = MakeImage(this, {439, 350, 16, 18}, "edit.png", "Edit Radio Station");
    editIcon->setObjectName("Image8");
    nowPlaying = MakeLabel(this, {40, 31, 91, 16}, player_.statusLine(), ProgramFont(FontFace::Narrow, 12),
                           QString(), true);
    nowPlaying->setObjectName("RxLabel7");

    volumeSlider = new SkinSlider(Qt::Horizontal, 26, this);
    volumeSlider->setObjectName("sTrackBar1");
    volumeSlider->setGeometry(207, 44, 256, 28);
    volumeSlider->setRange(0, 100);
    volumeSlider->setValue(player_.volume());
    volumeSlider->setToolTip("Volume");
    volumeSlider->setAccessibleName("Volume");

    playButton = MakePictureButton(this, {10, 49, 53, 23}, "play.png", "Play", true);
    playButton->setObjectName("sBitBtn2");
    recordButton = MakePictureButton(this, {67, 49, 52, 23}, "record.png", "Record", false);
    recordButton->setObjectName("sBitBtn1");
    stopButton = MakePictureButton(this, {123, 49, 52, 23}, "stop.png", "Stop", true);
    stopButton->setObjectName("sBitBtn3");

    // Both grids share one rectangle, and the favourites grid starts hidden, so the all-stations
    // grid is the one seen first.
    stationGrid = new LogoGrid(96, false, this);
    stationGrid->setObjectName("NextGrid1");
    stationGrid->setAccessibleName("Radio stations");
    stationGrid->setGeometry(9, 77, 482, 268);
    favouritesGrid = new LogoGrid(93, true, this);
    favouritesGrid->setObjectName("NextGrid2");
    favouritesGrid->setAccessibleName("Favourites");
    favouritesGrid->setGeometry(9, 77, 482, 268);
    favouritesGrid->hide();

    importButton = MakeHiddenButton(this, "<>", {133, 347, 22, 16});
    importButton->setObjectName("Button1");
    reloadButton = MakeHiddenButton(this, "||", {120, 347, 14, 16});
    reloadButton->setObjectName("Button2");
    connectButton = MakeHiddenButton(this, "Button3", {0, 0, 75, 25});
    connectButton->setObjectName("Button3");

    // A single 10-second shot, so one start gives one checkForUpdate.
    updateCheckTimer = new QTimer(this);
    updateCheckTimer->setObjectName("Timer1");
    updateCheckTimer->setInterval(10000);
    updateCheckTimer->setSingleShot(true);
}

// Shows a tray icon that createTrayIcon left hidden because it was not given TrayIcon::Now.
void MainWindow::showTrayIcon() {
    trayIcon->show();
}

void MainWindow::createTrayIcon(TrayIcon tray) {
    trayMenu = new QMenu(this);
    trayMenu->setObjectName("PopupMenu1");
    // A null picture gives an item with no icon, and a picture that fails to load leaves the item
    // without one.
    auto item = [this](const QString& caption, const char* picture) {
        QAction* a = trayMenu->addAction(caption);
        if (picture) {
            try {
                a->setIcon(QIcon(LoadProgramPicture(picture)));
            } catch (const std::exception&) {
                // An item without its picture still works.
            }
        }
        return a;
    };
    auto separator = [this] { return trayMenu->addSeparator(); };
    // Items appear in the order they are added, so the song items from createSongItems sit between
    // the mute separator and Options.
    openItem = item("&Открыть Тембрик", nullptr);
    openItem->setObjectName("N1");
    openSeparator = separator();
    openSeparator->setObjectName("N6");
    playItem = item("&Включить радиостанцию", "menu-play.png");
    playItem->setObjectName("N2");
    stopItem = item("В&ыключить радиостанцию", "menu-stop.png");
    stopItem->setObjectName("Stop1");
    muteItem = item("Выключить звук", "menu-mute.png");
    muteItem->setObjectName("N3");
    muteSeparator = separator();
    muteSeparator->setObjectName("N8");
    createSongItems();
    optionsItem = item("Настройка...", "menu-options.png");
    optionsItem->setObjectName("N9");
    QAction* findItem = item("Найти радиостанции...", nullptr);
    findItem->setObjectName("FindStations1");
    // This item is local, so it is connected here rather than in bindEvents.
    connect(findItem, &QAction::triggered, this, [this] { ShowFindStations(this); });
    helpItem = item("Онлайн справка (FAQ)", "menu-help.png");
    helpItem->setObjectName("N7");
    helpSeparator = separator();
    helpSeparator->setObjectName("N5");
    exitItem = item("&Выход", "menu-exit.png");
    exitItem->setObjectName("N4");

    trayIcon = new QSystemTrayIcon(windowIcon(), this);
    trayIcon->setObjectName("RxTrayIcon1");
    trayIcon->setToolTip("Тембрик Zedu");
    trayIcon->setContextMenu(trayMenu);
    // Any other value leaves the icon hidden until showTrayIcon.
    if (tray == TrayIcon::Now)
        trayIcon->show();
}

void MainWindow::bindEvents() {
    connect(background, &ImageControl::pressedAt, this, &MainWindow::dragByBackground);
    connect(background, &ImageControl::doubleClicked, this, &MainWindow::backgroundDoubleClicked);
    connect(stationTitle, &ShadowLabel::pressed, this, &MainWindow::dragByTitle);
    connect(allStationsLink, &ShadowLabel::clicked, this, &MainWindow::showAllStations);
    connect(favouritesLink, &ShadowLabel::clicked, this, &MainWindow::showFavourites);
    connect(siteLink, &ShadowLabel::clicked, this, &MainWindow::openProductSite);
    connect(nowPlaying, &ShadowLabel::pressed, this, &MainWindow::copyNowPlaying);
    connect(nowPlaying, &ShadowLabel::entered, this, &MainWindow::underlineNowPlaying);
    connect(nowPlaying, &ShadowLabel::left, this, &MainWindow::plainNowPlaying);
    connect(muteIcon, &ImageControl::clicked, this, &MainWindow::toggleMute);
    connect(favouriteStar, &ImageControl::clicked, this, &MainWindow::toggleFavourite);
    connect(closeIcon, &ImageControl::clicked, this, &MainWindow::closeProgram);
    connect(minimizeIcon, &ImageControl::clicked, this, &MainWindow::hideToTray);
    connect(aboutIcon, &ImageControl::clicked, this, &MainWindow::openAbout);
    connect(optionsIcon, &ImageControl::clicked, this, &MainWindow::openOptions);
    connect(editIcon, &ImageControl::clicked, this, &MainWindow::openStationEditor);
    connect(volumeSlider, &QSlider::valueChanged, this, &MainWindow::volumeChanged);
    connect(recordButton, &QPushButton::clicked, this, &MainWindow::onRecordClicked);
    connect(playButton, &QPushButton::clicked, this, &MainWindow::onPlayClicked);
    connect(stopButton, &QPushButton::clicked, this, &MainWindow::onStopClicked);
    connect(stationGrid, &LogoGrid::cellSelected, this, &MainWindow::stationCellSelected);
    connect(favouritesGrid, &LogoGrid::cellSelected, this, &MainWindow::favouriteCellSelected);
    connect(stationGrid, &LogoGrid::mouseEntered, this, &MainWindow::focusStationGrid);
    connect(favouritesGrid, &LogoGrid::mouseEntered, this, &MainWindow::focusFavouritesGrid);
    connect(importButton, &QPushButton::clicked, this, &MainWindow::importCatalogue);
    // The hidden import button has no place on the skin; this key reaches it.
    connect(new QShortcut(QKeySequence("Ctrl+Shift+I"), this), &QShortcut::activated, importButton,
            &QPushButton::click);
    connect(new QShortcut(QKeySequence("Ctrl+F"), this), &QShortcut::activated, this,
            [this] { ShowFindStations(this); });
    connect(reloadButton, &QPushButton::clicked, this, &MainWindow::reloadStations);
    // The hidden connect button goes straight to the player, with no handler of the window in
    // between.
    connect(connectButton, &QPushButton::clicked, &player_, &core::PlayerCore::connectCurrentStation);
    connect(updateCheckTimer, &QTimer::timeout, this, &MainWindow::checkForUpdate);
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Only a plain activation brings the window back; the context menu comes through
        // setContextMenu.
        if (r == QSystemTrayIcon::Trigger)
            showFromTray();
    });
    connect(trayMenu, &QMenu::aboutToShow, this, &MainWindow::trayMenuAboutToShow);
    connect(openItem, &QAction::triggered, this, &MainWindow::openFromTray);
    connect(playItem, &QAction::triggered, this, &MainWindow::playFromTray);
    connect(stopItem, &QAction::triggered, this, &MainWindow::stopFromTray);
    connect(muteItem, &QAction::triggered, this, &MainWindow::muteFromTray);
    connect(optionsItem, &QAction::triggered, this, &MainWindow::optionsFromTray);
    connect(helpItem, &QAction::triggered, this, &MainWindow::openFaq);
    connect(exitItem, &QAction::triggered, this, &MainWindow::exitFromTray);
    // Switching between all stations and favourites changes where the media controls' Next leads.
    favouritesGrid->installEventFilter(this);
    followPlayer();
}

void MainWindow::startUp() {
    try {
        // If this throws, the message is kept in startupError_ and shown, and the three calls
        // after the catch still run.
        runStartupSequence();
    } catch (const std::exception& e) {
        // The rest of the sequence is skipped; what ran before stays done and the program goes on.
        startupError_ = QString::fromUtf8(e.what());
        ShowErrorBox(startupError_);
    }
    settingsStartedWith();
    player_.restoreChoices();
    fillRecentTitles();
}

void MainWindow::windowClosing() {
    // Runs from closeEvent, before the application is told to quit.
    releaseHotKeys();
}

void MainWindow::tearDown() {
    // Runs from the destructor.
    player_.freeEngine();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    // The ...ToParent events come whenever show() or hide() is called, even on a hidden window.
    if (watched == favouritesGrid && (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent))
        emit gridsChanged();
    // Only emits gridsChanged; the event still goes on to its target.
    return QWidget::eventFilter(watched, e);
}

bool MainWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        windowActivated();
    return QWidget::event(e);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    windowClosing();
    // The close is accepted before quit, so the window does close.
    e->accept();
    // The main window ends the program however it is closed.
    QApplication::quit();
}

void MainWindow::mousePressEvent(QMouseEvent* e) {
    // Presses on the window itself, on the background and on the title all move the window through
    // DragWindow.
    dragByWindow(e);
}
void MainWindow::dragByWindow(QMouseEvent* e) {
    DragWindow(this, e);
}
void MainWindow::dragByBackground(QMouseEvent* e) {
    DragWindow(this, e);
}
void MainWindow::dragByTitle(QMouseEvent* e) {
    DragWindow(this, e);
}
// Connected in bindEvents, but a double click on the background does nothing.
void MainWindow::backgroundDoubleClicked() {}

void MainWindow::playFromTray() {
    // Each tray action reuses the window's own handler, so both paths behave alike.
    onPlayClicked();
}
void MainWindow::stopFromTray() {
    onStopClicked();
}
void MainWindow::muteFromTray() {
    toggleMute();
}
void MainWindow::optionsFromTray() {
    openOptions();
}
void MainWindow::exitFromTray() {
    closeProgram();
}
void MainWindow::makeSecondaryWindowsWith(std::function<void()> make) {
    // Only stored here; nothing is made until needSecondaryWindows runs.
    makeSecondaryWindows_ = std::move(make);
}
void MainWindow::needSecondaryWindows() {
    // exchange clears the stored function before calling it, so the windows are made at most once,
    // and a call made during make() finds nothing to run.
    if (auto make = std::exchange(makeSecondaryWindows_, nullptr))
        make();
}
void MainWindow::openAbout() {
    needSecondaryWindows();
    // If no maker was stored or it made no about window, the click does nothing.
    if (theAboutWindow)
        theAboutWindow->showModal();
}
void MainWindow::focusStationGrid() {
    // The grid under the pointer gets focus when the mouse enters it, so key presses go to that
    // grid.
    stationGrid->setFocus(Qt::MouseFocusReason);
}
void MainWindow::focusFavouritesGrid() {
    favouritesGrid->setFocus(Qt::MouseFocusReason);
}
