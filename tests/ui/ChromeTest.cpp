// Window chrome off-screen: the volume keys, the tray menu and hiding without a tray host, the links
// to the product site, the About window's contents, and the manual move where the window system
// offers no move of its own (the off-screen platform offers none).
#include "StationWindowFixture.h"
#include "TestAudio.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"
#include "ui/AboutWindow.h"
#include "ui/FindStations.h"
#include "ui/OptionsWindow.h"
#include "ui/ProductSite.h"
#include "ui/SkinnedWindow.h"
#include "ui/UpdateNotice.h"
#include "ui/VolumeKeyFilter.h"
#include "ui/widgets/ImageControl.h"
#include "ui/widgets/LogoGrid.h"
#include "ui/widgets/ShadowLabel.h"
#include "ui/widgets/SkinSlider.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace {

// Records the addresses the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Registering this object for both web schemes makes QDesktopServices::openUrl call its open
    // slot instead of starting a browser, so every site link the program opens while the recorder
    // lives ends up in opened.
    UrlRecorder() {
        QDesktopServices::setUrlHandler("http", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
    }
    // Both schemes are unset when the recorder goes away, so links opened after it is gone go back
    // to the platform's default handling.
    ~UrlRecorder() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    // Each address as QUrl::toString gives it, in the order asked for; the tests compare whole
    // lists, so a trailing slash or the order of two links counts.
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

// Adds the Options and About windows to the fixture's main window and station editor; each test
// calls startAll before it touches any window.
class ChromeTest : public StationWindowFixture {
protected:
    // TEMBRIK_SITE is cleared so a product-site address set in the calling environment cannot
    // change the links the tests expect.
    void SetUp() override {
        StationWindowFixture::SetUp();
        qunsetenv("TEMBRIK_SITE");
    }
    // The two windows made here are released before the fixture's own teardown; the variable is
    // cleared again because LinksOpenPagesOfTheProductSite leaves it set.
    void TearDown() override {
        about_.reset();
        options_.reset();
        StationWindowFixture::TearDown();
        qunsetenv("TEMBRIK_SITE");
    }
    // The fixture's start() must come first, as it makes the main window these windows join.
    void startAll() {
        start();
        options_ = std::make_unique<OptionsWindow>();
        about_ = std::make_unique<AboutWindow>();
        // The main window installs the volume keys when it is first activated.
        mainWindow_->activateWindow();
        // windowActivated is called directly as well as asking for activation, so the volume keys
        // are installed by the time startAll returns, without waiting for the platform to report
        // an activation.
        mainWindow_->windowActivated();
    }
    // Counts the test audio's recorded calls that start with "volume" (rfind at position 0 is a
    // prefix test), under the audio's mutex. For calls "volume 50", "open x" and "volume 51" it
    // returns 2.
    int volumeCalls() const {
        std::lock_guard l(DefaultTestAudio().mutex);
        return static_cast<int>(
            std::count_if(DefaultTestAudio().calls.begin(), DefaultTestAudio().calls.end(),
                          [](const std::string& c) { return c.rfind("volume", 0) == 0; }));
    }
    // Owned by the test and released in TearDown before the fixture tears down.
    std::unique_ptr<OptionsWindow> options_;
    std::unique_ptr<AboutWindow> about_;
};

} // namespace

// Plain arrows and keypad signs step the volume by one, Shift makes the step ten, and the result
// is held to 0..100. For example, 95 with Shift+Up gives 100 rather than 105, and 5 with
// Shift+Down gives 0.
TEST_F(ChromeTest, VolumeKeysStepByOneOrTenAndStopAtTheEnds) {
    layOutStations(1);
    startAll();
    const struct {
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int to;
    } cases[] = {
        {50, Qt::Key_Up, Qt::NoModifier, 51},
        {50, Qt::Key_Down, Qt::NoModifier, 49},
        {50, Qt::Key_Plus, Qt::KeypadModifier, 51},
        {50, Qt::Key_Minus, Qt::KeypadModifier, 49},
        {50, Qt::Key_Up, Qt::ShiftModifier, 60},
        {50, Qt::Key_Minus, Qt::KeypadModifier | Qt::ShiftModifier, 40},
        {95, Qt::Key_Up, Qt::ShiftModifier, 100},
        {5, Qt::Key_Down, Qt::ShiftModifier, 0},
        {50, Qt::Key_Plus, Qt::NoModifier, 50}, // the main keyboard's signs are not volume keys
        {50, Qt::Key_Minus, Qt::NoModifier, 50},
        {50, Qt::Key_Left, Qt::NoModifier, 50},
    };
    // The slider is set before each key, so no case depends on the one before it; the key goes to
    // the station grid, not to the slider.
    for (const auto& c : cases) {
        mainWindow_->volumeSlider->setValue(c.from);
        QTest::keyClick(mainWindow_->stationGrid, c.key, c.mods);
        EXPECT_EQ(mainWindow_->volumeSlider->value(), c.to)
            << c.from << " key " << c.key << " mods " << c.mods;
    }
    // At the top nothing changes and no volume is applied again.
    mainWindow_->volumeSlider->setValue(100);
    // Snapshot of the volume calls: Shift+Up at 100 must leave the slider where it is and send no
    // further volume to the audio side, while the label still reads the top value.
    const int before = volumeCalls();
    QTest::keyClick(mainWindow_->stationGrid, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(mainWindow_->volumeSlider->value(), 100);
    EXPECT_EQ(volumeCalls(), before);
    EXPECT_EQ(mainWindow_->volumeLabel->text(), "100");
}

// Forty stations give the grid enough rows to scroll, so an arrow it handled itself would show up
// in its scroll bar.
TEST_F(ChromeTest, VolumeKeysReachNoControlOfTheMainWindow) {
    layOutStations(40);
    startAll();
    mainWindow_->volumeSlider->setValue(50);
    // The grid would scroll on the arrows.
    LogoGrid* grid = mainWindow_->stationGrid;
    grid->setFocus();
    // The scroll position before the keys; the two Down presses must leave it unchanged and lower
    // the volume instead.
    const int scrolled = grid->verticalScrollBar()->value();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->verticalScrollBar()->value(), scrolled);
    // 50 minus two single steps is 48.
    EXPECT_EQ(mainWindow_->volumeSlider->value(), 48);
    // The main window itself, with no control focused, and its slider.
    QTest::keyClick(mainWindow_.get(), Qt::Key_Up, Qt::ShiftModifier);
    // From 48 a Shift step of ten gives 58, with the key sent to the window itself.
    EXPECT_EQ(mainWindow_->volumeSlider->value(), 58);
    // The keypad minus is sent to the slider, which has key handling of its own, and still takes
    // the volume one step down, from 58 to 57.
    QTest::keyClick(mainWindow_->volumeSlider, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(mainWindow_->volumeSlider->value(), 57);
}

// Every other window keeps the arrow and keypad keys for its own controls: Qt's own save dialog
// (where no desktop dialog plugin draws one; a child of the main window, as the recording's is),
// the results of Find stations, the Options window's sliders and the station editor's text boxes.
// The volume stays where it was.
TEST_F(ChromeTest, OtherWindowsKeepTheVolumeKeysForTheirControls) {
    // Three stations lay out three entries that the save dialog lists next to the program's other
    // files.
    layOutStations(3);
    startAll();
    mainWindow_->volumeSlider->setValue(50);

    // The dialog opens in the stations folder as a child of the main window; DontUseNativeDialog
    // forces Qt's widget dialog, whose child views can be found by the object names "listView" and
    // "fileNameEdit".
    QFileDialog dialog(mainWindow_.get(), "Save", QString::fromStdString(stations().string()), "All (*)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.show();
    auto* files = dialog.findChild<QListView*>("listView");
    ASSERT_NE(files, nullptr);
    // The file list fills in the background, so the test waits for at least six rows. That leaves
    // rows below the first for both Down presses; from row 0 they must reach row 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->model()->rowCount(files->rootIndex()) >= 6; }, 20000));
    files->setFocus();
    files->setCurrentIndex(files->model()->index(0, 0, files->rootIndex()));
    QTest::keyClick(files, Qt::Key_Down);
    QTest::keyClick(files, Qt::Key_Down);
    EXPECT_EQ(files->currentIndex().row(), 2);
    auto* fileName = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(fileName, nullptr);
    fileName->clear();
    // Typing "take", then keypad minus, then 1 must give "take-1": the keypad minus reaches the
    // line edit as a character and does not change the volume.
    QTest::keyClicks(fileName, "take");
    QTest::keyClick(fileName, Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyClick(fileName, Qt::Key_1);
    EXPECT_EQ(fileName->text(), "take-1");
    dialog.hide();
    // Neither the list's arrows nor the edit's keypad key may have moved the volume from 50.
    EXPECT_EQ(mainWindow_->volumeSlider->value(), 50);

    // The Find stations window is looked up as a child of the main window, and its result list is
    // filled here; from row 0, Down, Down and Up leave row 1.
    ShowFindStations(mainWindow_.get());
    auto* find = mainWindow_->findChild<FindStationsWindow*>();
    ASSERT_NE(find, nullptr);
    for (const char* name : {"One", "Two", "Three"})
        find->resultList->addItem(name);
    find->resultList->setCurrentRow(0);
    QTest::keyClick(find->resultList, Qt::Key_Down);
    QTest::keyClick(find->resultList, Qt::Key_Down);
    QTest::keyClick(find->resultList, Qt::Key_Up);
    EXPECT_EQ(find->resultList->currentRow(), 1);
    find->close();
    EXPECT_EQ(mainWindow_->volumeSlider->value(), 50);

    // A vertical SkinSlider parented to the Options window, at 10 in 0..20. Up must move it to 11,
    // showing that the arrow reached the slider and not the volume.
    auto* other = new SkinSlider(Qt::Vertical, 10, options_.get());
    other->setRange(0, 20);
    other->setValue(10);
    options_->show();
    QTest::keyClick(other, Qt::Key_Up);
    EXPECT_EQ(other->value(), 11);
    options_->hide();

    // Keypad + and - typed into an empty title must both appear as text, giving "+-".
    editor_->show();
    editor_->titleEdit->setText("");
    QTest::keyClick(editor_->titleEdit, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(editor_->titleEdit, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(editor_->titleEdit->text(), "+-");
    EXPECT_EQ(mainWindow_->volumeSlider->value(), 50);
}

// With the tray menu up, Down must select an item, so activeAction is set, and leave the volume at
// 50.
TEST_F(ChromeTest, PopupMenuKeepsItsArrowKeys) {
    layOutStations(1);
    startAll();
    mainWindow_->volumeSlider->setValue(50);
    mainWindow_->trayMenu->popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindow_->trayMenu->isVisible(); }, 20000));
    QTest::keyClick(mainWindow_->trayMenu, Qt::Key_Down);
    EXPECT_EQ(mainWindow_->volumeSlider->value(), 50);
    EXPECT_NE(mainWindow_->trayMenu->activeAction(), nullptr);
    mainWindow_->trayMenu->hide();
}

// One row per tray-menu action, in menu order: object name, caption, whether it is a separator,
// and whether it has an icon.
TEST_F(ChromeTest, TrayMenuItemsInOrderWithTheirCaptionsAndPictures) {
    layOutStations(1);
    startAll();
    const struct {
        const char* name;
        const char* caption;
        bool separator;
        bool picture;
    } items[] = {
        {"N1", "&Открыть Тембрик", false, false},
        {"N6", "", true, false},
        {"N2", "&Включить радиостанцию", false, true},
        {"Stop1", "В&ыключить радиостанцию", false, true},
        {"N3", "Выключить звук", false, true},
        {"N8", "", true, false},
        {"SongRecording1", "Записывать каждую песню", false, false},
        {"TitleNotifications1", "Сообщать о новой песне", false, false},
        {"RecentTitles1", "Недавние песни", false, false},
        {"SongsSeparator1", "", true, false},
        {"N9", "Настройка...", false, true},
        {"FindStations1", "Найти радиостанции...", false, false},
        {"N7", "Онлайн справка (FAQ)", false, true},
        {"N5", "", true, false},
        {"N4", "&Выход", false, true},
    };
    const QList<QAction*> actions = mainWindow_->trayMenu->actions();
    // The count is asserted rather than expected, so the loop below never indexes past the end of
    // the menu's actions.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(items)));
    for (std::size_t i = 0; i < std::size(items); ++i) {
        QAction* a = actions[static_cast<qsizetype>(i)];
        EXPECT_EQ(a->objectName(), items[i].name);
        EXPECT_EQ(a->isSeparator(), items[i].separator) << items[i].name;
        // A separator's text is not compared, only its kind and its lack of an icon.
        if (!items[i].separator) {
            EXPECT_EQ(a->text(), QString::fromUtf8(items[i].caption)) << items[i].name;
        }
        EXPECT_EQ(!a->icon().isNull(), items[i].picture) << items[i].name;
    }
}

// The song items follow the player both ways: triggering an item turns on the player's choice, and
// turning the choice off in the player unticks the item.
TEST_F(ChromeTest, SongItemsFollowThePlayersChoicesAndARecentTitleIsCopied) {
    layOutStations(1);
    startAll();
    core::PlayerCore& player = mainWindow_->player();
    EXPECT_TRUE(mainWindow_->songsItem->isCheckable());
    EXPECT_FALSE(mainWindow_->songsItem->isChecked());
    mainWindow_->notifyItem->trigger();
    EXPECT_TRUE(player.notifyTitles());
    EXPECT_TRUE(mainWindow_->notifyItem->isChecked());
    player.setNotifyTitles(false);
    EXPECT_FALSE(mainWindow_->notifyItem->isChecked());
    mainWindow_->songsItem->trigger();
    EXPECT_TRUE(player.songRecording());
    player.setSongRecording(false);
    EXPECT_FALSE(mainWindow_->songsItem->isChecked());

    // Nothing heard yet: one item that says so.
    ASSERT_EQ(mainWindow_->recentMenu->actions().size(), 1);
    // Before any title has been heard, the recent-titles submenu holds one disabled item.
    EXPECT_FALSE(mainWindow_->recentMenu->actions().front()->isEnabled());
    // After the station is named and two titles arrive, the newest comes first. Each & in a
    // caption is doubled, since a single & in QAction text marks a keyboard shortcut, but the text
    // copied to the clipboard keeps the single &.
    player.renameStation("Rock & Roll FM");
    player.handleStatus({StatusTitle, 0, "First - Song"});
    player.handleStatus({StatusTitle, 0, "Tom & Jerry - Theme"});
    const QList<QAction*> recent = mainWindow_->recentMenu->actions();
    ASSERT_EQ(recent.size(), 2);
    EXPECT_TRUE(recent[0]->text().endsWith("  Tom && Jerry - Theme  —  Rock && Roll FM"))
        << recent[0]->text().toStdString();
    EXPECT_TRUE(recent[1]->text().contains("First - Song"));
    // Clearing the clipboard first means the comparison can only pass if triggering the item
    // copied the title.
    QGuiApplication::clipboard()->clear();
    recent[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Tom & Jerry - Theme");
}

TEST_F(ChromeTest, MuteItemFollowsTheMuteImagesHint) {
    layOutStations(1);
    startAll();
    QMenu* menu = mainWindow_->trayMenu;
    // Reads the mute caption only while the menu is shown and then hides the menu, so the test
    // checks the caption as the user sees it when the menu opens.
    const auto openMenu = [&] {
        menu->popup(QPoint(100, 100));
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 20000));
        const QString caption = mainWindow_->muteItem->text();
        menu->hide();
        return caption;
    };
    EXPECT_EQ(openMenu(), "Mute On");
    mainWindow_->toggleMute();
    EXPECT_EQ(openMenu(), "Mute Off");
    // After toggleMute the caption reads "Mute Off"; triggering the item unmutes, which the mute
    // icon's hint confirms before the menu is opened again.
    mainWindow_->muteItem->trigger(); // unmutes
    EXPECT_EQ(mainWindow_->muteIcon->hint(), "Mute On");
    EXPECT_EQ(openMenu(), "Mute On");
}

// Without a tray host, hiding to the tray minimizes the window instead of hiding it; opening from
// the tray restores it and leaves the tray icon hidden.
TEST_F(ChromeTest, WithoutATrayHostHidingMinimisesAndTheWindowComesBack) {
    layOutStations(1);
    startAll();
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // off-screen has no tray host
    mainWindow_->hideToTray();
    EXPECT_TRUE(mainWindow_->isMinimized());
    EXPECT_TRUE(mainWindow_->isVisible()); // still in the window list, so it can be brought back
    // With no station renamed, the tooltip holds the program's fixed title.
    EXPECT_EQ(mainWindow_->trayIcon->toolTip(), "Tembrik - Free Radio Gadget!");
    mainWindow_->openFromTray();
    EXPECT_FALSE(mainWindow_->isMinimized());
    EXPECT_TRUE(mainWindow_->isVisible());
    EXPECT_FALSE(mainWindow_->trayIcon->isVisible());
    // The show/hide hot key does the same as the two.
    mainWindow_->hotKeyPressed(HotKeyShowHide);
    EXPECT_TRUE(mainWindow_->isMinimized());
    mainWindow_->hotKeyPressed(HotKeyShowHide);
    EXPECT_FALSE(mainWindow_->isMinimized());
}

// Four ways to reach the site, in the order of the expected list: the window's own call, the help
// item, the About window's site button, and its developer page.
TEST_F(ChromeTest, LinksOpenPagesOfTheProductSite) {
    layOutStations(1);
    startAll();
    UrlRecorder urls;
    mainWindow_->openProductSite();
    mainWindow_->helpItem->trigger();
    about_->siteButton->click();
    about_->openDeveloperPage();
    EXPECT_EQ(urls.opened, QStringList({"https://tembrik.radio/", "https://tembrik.radio/radio_15_FAQ.html",
                                        "https://tembrik.radio/", "https://tembrik.radio/developer.html"}));

    // Each value is put in TEMBRIK_SITE before a click on the site link. A scheme with a host and
    // an optional port, with or without a trailing slash, becomes the home page with a slash
    // added. A value with no scheme, a path, user details or a file scheme leaves the built-in
    // home page.
    const struct {
        const char* site;
        const char* home;
    } overrides[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"http://localhost:1234/", "http://localhost:1234/"},
        {"https://example.test", "https://example.test/"},
        // Not a scheme, host and port: the built-in address stays.
        {"127.0.0.1:8080", "https://tembrik.radio/"},
        {"http://127.0.0.1:8080/other/page", "https://tembrik.radio/"},
        {"file:///etc/passwd", "https://tembrik.radio/"},
        {"http://user:pw@127.0.0.1", "https://tembrik.radio/"},
    };
    for (const auto& o : overrides) {
        qputenv("TEMBRIK_SITE", o.site);
        // The link is clicked anew for each value without restarting anything, so the variable
        // must be read at each click.
        urls.opened.clear();
        QTest::mouseClick(mainWindow_->siteLink, Qt::LeftButton);
        EXPECT_EQ(urls.opened, QStringList(o.home)) << o.site;
    }
    qputenv("TEMBRIK_SITE", "http://127.0.0.1:8080");
    // Page addresses are built on the overriding base too, so the FAQ page follows it.
    EXPECT_EQ(ProductPageUrl(FaqPage).toString(), "http://127.0.0.1:8080/radio_15_FAQ.html");
}

// Size, place, title and frameless flag of the About window, then each control's geometry relative
// to the window.
TEST_F(ChromeTest, AboutWindowShowsItsControlsAndTheHotKeyListExactly) {
    layOutStations(1);
    startAll();
    AboutWindow* f = about_.get();
    EXPECT_EQ(f->size(), QSize(305, 164));
    EXPECT_EQ(f->pos(), QPoint(432, 210));
    EXPECT_EQ(f->windowTitle(), "Версия");
    EXPECT_TRUE(f->windowFlags() & Qt::FramelessWindowHint);
    const struct {
        QWidget* control;
        QRect place;
    } places[] = {
        {f->background, {0, 0, 305, 164}},   {f->closeMark, {264, 4, 32, 26}},
        {f->versionLabel, {16, 8, 177, 24}}, {f->developerLink, {16, 32, 130, 13}},
        {f->hotKeyList, {112, 56, 161, 97}}, {f->siteButton, {16, 130, 73, 25}},
    };
    for (const auto& p : places)
        EXPECT_EQ(p.control->geometry(), p.place) << p.control->objectName().toStdString();
    EXPECT_EQ(f->versionLabel->text(), "Tembrik Dave 2.5");
    EXPECT_EQ(f->versionLabel->font().pixelSize(), 19);
    EXPECT_EQ(f->versionLabel->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(f->developerLink->text(), "Developer: Tembrik team");
    EXPECT_TRUE(f->developerLink->font().underline());
    EXPECT_EQ(f->developerLink->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(f->developerLink->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(f->developerLink->toolTip().isEmpty());
    EXPECT_EQ(f->siteButton->text(), "Site");
    EXPECT_EQ(f->siteButton->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(f->closeMark->cursor().shape(), Qt::PointingHandCursor);
    // The hot-key list stays editable; AboutWindowKeepsTypedTextAndItsPlaceAcrossShowings types
    // into it.
    EXPECT_FALSE(f->hotKeyList->isReadOnly());
    EXPECT_EQ(f->hotKeyList->frameShape(), QFrame::NoFrame);

    // The lines are compared character for character, including the double space and the trailing
    // space; the final empty string is the block after the last newline, which makes eight blocks
    // from seven lines of text.
    const char* const lines[] = {"Hot keys:",
                                 "Show/Hide - Ctrl + Shift + F5",
                                 "Volume Down -  Ctrl + Shift + F8",
                                 "Volume Up - Ctrl + Shift + F9",
                                 "Play - Ctrl + Shift + F10 ",
                                 "Record - Ctrl + Shift + F11",
                                 "Stop - Ctrl + Shift + F12",
                                 ""};
    QTextDocument* doc = f->hotKeyList->document();
    ASSERT_EQ(doc->blockCount(), 8);
    for (int i = 0; i < 8; ++i) {
        const QTextBlock block = doc->findBlockByNumber(i);
        EXPECT_EQ(block.text().toStdString(), lines[i]) << "line " << i + 1;
        EXPECT_TRUE(f->hotKeyList->document()->defaultTextOption().alignment() & Qt::AlignRight);
    }
}

// The zero timer is queued before openAbout and fires while openAbout still runs with the window
// shown. The test expects openAbout to return only once the close mark was clicked, with nothing
// left modal and the main window enabled.
TEST_F(ChromeTest, AboutWindowKeepsTypedTextAndItsPlaceAcrossShowings) {
    layOutStations(1);
    startAll();
    AboutWindow* f = about_.get();
    for (int round = 0; round < 3; ++round) {
        QTimer::singleShot(0, [&, round] {
            EXPECT_TRUE(f->isVisible());
            // The first round finds the default place; later rounds find the place the first round
            // moved it to, so a showing keeps where the user left it.
            EXPECT_EQ(f->pos(), round == 0 ? QPoint(432, 210) : QPoint(500, 300));
            if (round == 0) {
                // The cursor goes to the end, which is inside the empty last block, so the typed
                // text follows the final newline.
                f->hotKeyList->moveCursor(QTextCursor::End);
                QTest::keyClicks(f->hotKeyList, "typed");
                f->move(500, 300); // where the user left it
            }
            QTest::mouseClick(f->closeMark, Qt::LeftButton);
        });
        mainWindow_->openAbout();
        EXPECT_FALSE(f->isVisible());
        EXPECT_TRUE(mainWindow_->isEnabled());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // The typed text survives the two later showings: "…F12", a newline, then "typed".
    EXPECT_TRUE(f->hotKeyList->toPlainText().endsWith("F12\ntyped"));
}

// Each window's close mark sits at its fixed geometry with a pointing-hand cursor, and one click
// on it hides the shown window.
TEST_F(ChromeTest, SecondaryWindowsCloseByTheirCloseAreas) {
    layOutStations(1);
    startAll();
    // A local notice, since the fixture owns none.
    UpdateNotice updateNotice;
    ShowFindStations(mainWindow_.get());
    auto* find = mainWindow_->findChild<FindStationsWindow*>();
    ASSERT_NE(find, nullptr);
    const struct {
        QWidget* window;
        ImageControl* close;
        QRect place;
    } windows[] = {
        {options_.get(), options_->closeMark, {264, 4, 32, 26}},
        {editor_.get(), editor_->closeMark, {457, 4, 32, 25}},
        {&updateNotice, updateNotice.closeMark, {260, 4, 32, 25}},
        {about_.get(), about_->closeMark, {264, 4, 32, 26}},
        {find, find->closeMark, {480, 4, 32, 25}},
    };
    for (const auto& w : windows) {
        EXPECT_EQ(w.close->geometry(), w.place) << w.window->objectName().toStdString();
        EXPECT_EQ(w.close->cursor().shape(), Qt::PointingHandCursor);
        w.window->show();
        QTest::mouseClick(w.close, Qt::LeftButton);
        EXPECT_FALSE(w.window->isVisible()) << w.window->objectName().toStdString();
    }
}

// A secondary window holds no background picture until it is first shown; from its first frame on
// it has the picture, and the picture's lime corners are cut out of the window.
TEST_F(ChromeTest, SecondaryWindowsTakeTheirPictureAndShapeWhenFirstShown) {
    // Before the first show a window holds no picture and no mask; show() must set both at once.
    layOutStations(1);
    startAll();
    UpdateNotice updateNotice;
    const struct {
        QWidget* window;
        ImageControl* background;
        const char* file;
    } windows[] = {
        {options_.get(), options_->background, "options-background.png"},
        {editor_.get(), editor_->background, "editor-background.png"},
        {&updateNotice, updateNotice.background, "update-background.png"},
        {about_.get(), about_->background, "about-background.png"},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.file);
        EXPECT_TRUE(w.background->picture().isNull());
        EXPECT_TRUE(w.window->mask().isEmpty());
        // Both are there when show() returns, before the window system has drawn anything.
        w.window->show();
        EXPECT_FALSE(w.background->picture().isNull());
        EXPECT_FALSE(w.window->mask().isEmpty());
        // The picture file from the program directory the fixture filled.
        const QImage file(QString::fromStdString((dir_->path() / w.file).string()));
        // Both sides are converted to RGB32, so only the pixel colours are compared, not the image
        // formats.
        EXPECT_EQ(w.background->picture().toImage().convertToFormat(QImage::Format_RGB32),
                  file.convertToFormat(QImage::Format_RGB32));
        // The corner pixel is cut out of the shape and the centre is kept; the same region must
        // come back after hiding and showing again.
        const QRegion shape = w.window->mask();
        EXPECT_FALSE(shape.contains(QPoint(0, 0)));
        EXPECT_TRUE(shape.contains(w.window->rect().center()));
        // Shown again, the window keeps what it has.
        w.window->hide();
        w.window->show();
        EXPECT_EQ(w.window->mask(), shape);
        w.window->hide();
    }
    // No error text may have been collected while the pictures were loaded.
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

// A missing or undecodable background picture, found at first show, leaves a plain rectangular
// window that still works, as it did when the picture was read at start; no error box.
TEST_F(ChromeTest, WithoutItsBackgroundPictureASecondaryWindowIsAPlainRectangle) {
    // Three kinds of bad picture: the Options picture is deleted, the editor's is replaced with
    // text, and the About picture is cut down to its first eight bytes.
    layOutStations(1);
    std::filesystem::remove(dir_->path() / "options-background.png");
    put(dir_->path() / "editor-background.png", "not a picture");
    put(dir_->path() / "about-background.png", bytesOf(dir_->path() / "about-background.png").substr(0, 8));
    startAll();
    const struct {
        QWidget* window;
        ImageControl* background;
        ImageControl* closeMark;
    } windows[] = {
        {options_.get(), options_->background, options_->closeMark},
        {editor_.get(), editor_->background, editor_->closeMark},
        {about_.get(), about_->background, about_->closeMark},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window->objectName().toStdString());
        w.window->show();
        // The window is waited for until it is exposed, so the first-show loading has run. The
        // picture is still null, the mask empty, and the close mark still hides the window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window, 20000));
        EXPECT_TRUE(w.background->picture().isNull());
        EXPECT_TRUE(w.window->mask().isEmpty());
        w.closeMark->click();
        EXPECT_TRUE(w.window->isHidden());
    }
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

// For each drag area and each of three buttons, the window starts at (100, 100), and a press at
// the area's centre followed by a move of (30, 20) must put it at (130, 120).
TEST_F(ChromeTest, WithoutAMoveOfTheWindowSystemTheWindowFollowsThePointer) {
    layOutStations(1);
    startAll();
    // Every drag area and every button: the window keeps the pointer's offset until release.
    UpdateNotice updateNotice;
    updateNotice.show();
    about_->show();
    ShowFindStations(mainWindow_.get());
    auto* find = mainWindow_->findChild<FindStationsWindow*>();
    ASSERT_NE(find, nullptr);
    const struct {
        QWidget* window;
        QWidget* area;
    } areas[] = {{mainWindow_.get(), mainWindow_->background},
                 {mainWindow_.get(), mainWindow_->stationTitle},
                 {editor_.get(), editor_->background},
                 {editor_.get(), editor_->titleLabel},
                 {options_.get(), options_->background},
                 {&updateNotice, updateNotice.background},
                 {about_.get(), about_->background},
                 {find, find->background},
                 {find, find->titleLabel}};
    // Options and the editor are shown last, after the notice, About and Find windows, before any
    // drag begins.
    options_->show();
    editor_->show();
    for (const auto& a : areas) {
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            a.window->move(100, 100);
            const QPoint at = a.area->rect().center();
            QTest::mousePress(a.area, button, {}, at);
            QTest::mouseMove(a.area, at + QPoint(30, 20));
            EXPECT_EQ(a.window->pos(), QPoint(130, 120)) << a.area->objectName().toStdString() << button;
            // QTest::mouseMove has moved the cursor, so the release happens where the pointer now
            // is, mapped into the area's new coordinates.
            QTest::mouseRelease(a.area, button, {}, a.area->mapFromGlobal(QCursor::pos()));
            const QPoint after = a.window->pos();
            // A further move after release must leave the window where the release left it.
            QTest::mouseMove(a.area, a.area->rect().center() + QPoint(15, 15));
            EXPECT_EQ(a.window->pos(), after) << "still moving after release";
        }
    }
}

#include "ChromeTest.moc"
