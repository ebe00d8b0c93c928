#pragma once
// The main window: the borderless radio gadget with the logo grids, the playback buttons, the volume
// slider, the now-playing line and the small links and icons. Members are named for their role and
// handlers for what they do; each control keeps its designer name as its Qt object name, set where
// it is created, so tests and readers of the layout table can still find it.
#include "settings/ConfigFile.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class ImageControl;
class LogoGrid;
class ShadowLabel;
class SkinSlider;
class VolumeKeyFilter;
namespace core {
class PlayerCore;
}
class QDBusConnection;
namespace tembrik::platform {
class GlobalHotKeys;
class PortalShortcuts;
} // namespace tembrik::platform

// Identifiers of the global hot keys (ui/MainWindowChrome.cpp).
enum HotKeyId { HotKeyPlay = 1, HotKeyRecord, HotKeyStop, HotKeyVolumeDown, HotKeyVolumeUp, HotKeyShowHide };

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Creating the window runs its start-up sequence (startUp) on the player, which must outlive
    // the window; without one the window makes a player of its own (tests).
    explicit MainWindow(core::PlayerCore& player, QWidget* parent = nullptr);
    explicit MainWindow(QWidget* parent = nullptr);
    // TrayIcon::Later leaves the tray icon hidden until showTrayIcon(): the program shows it after
    // its first frame, as its making costs the start a few milliseconds.
    enum class TrayIcon { Now, Later };
    MainWindow(core::PlayerCore& player, TrayIcon tray);
    void showTrayIcon();
    // The program makes the four secondary windows (Options, the station editor, the update notice,
    // About) at their first need rather than at start: most sessions never open one, and making them
    // cost the start about 12 ms of CPU. `make` makes all four, in their fixed order; it runs once, at
    // the first click, tray command or update notice that needs one. Until then each place that
    // only updates one of them (ticking the Options window's boxes, filling the editor) has nothing
    // to update: a window made later is filled when it opens, as one made at start would be.
    void makeSecondaryWindowsWith(std::function<void()> make);
    ~MainWindow() override; // tearDown

    // The player this window shows and commands.
    core::PlayerCore& player() const { return player_; }

    // The pictures of the program folder that the program loads, in this order, from its start until
    // the main window shows (PictureReadAhead decodes them ahead). The window's background is put on
    // at the end of its construction.
    static std::vector<std::string> picturesBeforeShow();

    // Visible controls, back to front.
    ImageControl* background;
    ShadowLabel* allStationsLink;
    ShadowLabel* favouritesLink;
    ImageControl* muteIcon;
    ShadowLabel* volumeLabel;
    ShadowLabel* stationTitle;
    ImageControl* favouriteStar;
    ImageControl* closeIcon;
    ImageControl* minimizeIcon;
    ShadowLabel* siteLink;
    ImageControl* aboutIcon;
    ImageControl* optionsIcon;
    ImageControl* editIcon;
    ShadowLabel* nowPlaying;
    SkinSlider* volumeSlider;
    QPushButton* playButton;
    QPushButton* recordButton;
    QPushButton* stopButton;
    LogoGrid* stationGrid;
    LogoGrid* favouritesGrid;

    // Controls that are never shown, and components without a place.
    QPushButton* importButton;
    QPushButton* reloadButton;
    QPushButton* connectButton;
    QStringList importLogoUrls;  // logo addresses the import downloads
    QStringList importLogoNames; // file names of those downloads
    QTimer* updateCheckTimer;
    QSystemTrayIcon* trayIcon;
    QMenu* trayMenu;
    QAction* openItem;
    QAction* openSeparator;
    QAction* playItem;
    QAction* stopItem;
    QAction* muteItem;
    QAction* muteSeparator;
    QAction* optionsItem;
    QAction* helpItem;
    QAction* helpSeparator;
    QAction* exitItem;
    // Beyond the original menu (ui/MainWindowSongs.cpp): song recording, title notifications and the
    // recent titles, whose choice copies the title.
    QAction* songsItem;
    QAction* notifyItem;
    QMenu* recentMenu;

    // Window events.
    void startUp();
    void windowActivated();
    void windowClosing();
    void tearDown();
    void dragByWindow(QMouseEvent* e);
    void dragByBackground(QMouseEvent* e);
    void dragByTitle(QMouseEvent* e);
    void backgroundDoubleClicked();

    // Handlers that only forward.
    void playFromTray();
    void stopFromTray();
    void muteFromTray();
    void optionsFromTray();
    void exitFromTray();
    void openAbout();
    void focusStationGrid();
    void focusFavouritesGrid();

    // Station catalogue, grid and favourites (ui/MainWindowStations.cpp). openStation, reloadStations,
    // fillStationGrid, fillFavouritesGrid and selectStation raise their errors to the caller; the
    // handlers bound to clicks show them in an error box.
    void openStation(int station);
    // Plays a station that is not in the catalogue (a directory search result) as openStation plays
    // a station file; no catalogue station is current afterwards, so the editor and the star cannot
    // write the played address into another station.
    void playUncataloguedStation(const std::string& url, const std::string& title, bool onSecondPlayer);
    void reloadStations();
    void fillStationGrid();
    void stationCellSelected(int column, int row);
    void selectStation(int station, bool freeStream, const QString& notFavouriteHint);
    void showAllStations();
    void fillFavouritesGrid();
    void showFavourites();
    void toggleFavourite();
    void favouriteCellSelected(int column, int row);
    // A click on that cell of the grid that is shown, all stations or favourites.
    void openShownGridCell(int column, int row);
    void openStationEditor();
    void tickOptionsBoxesFromSettings();

    // Playback (ui/MainWindowPlayback.cpp): the controls' handlers call the player, and the window
    // follows the player's signals.
    void onPlayClicked();
    void onStopClicked();
    void onRecordClicked();
    void volumeChanged();
    void toggleMute();
    void copyNowPlaying(QMouseEvent* e);
    void underlineNowPlaying();
    void plainNowPlaying();
    void disablePlaybackControls();
    void enablePlaybackControls();

    // Start-up operations of the engine, settings and hot keys, in the order the sequence calls them.
    void registerHotKeys();
    // Binds the hot keys as global shortcuts of the desktop portal on that bus (the session bus on
    // Wayland); says once in a box when the portal cannot.
    void bindHotKeysThroughPortal(const QDBusConnection& bus);
    void releaseHotKeys();
    void hotKeyPressed(int id); // a global hot key was pressed
    void loadSettings();
    void startVolumeSet(); // the volume slider holds the start volume read
    void reopenLastStation();

    // Chrome, settings, update, import.
    void closeProgram();
    void hideToTray();
    void openOptions();
    void openProductSite();
    void checkForUpdate();
    void importCatalogue();
    void showFromTray();
    void trayMenuAboutToShow();
    void openFromTray();
    // Brings the window up wherever it is: from the tray, minimised or behind others.
    void bringUp();
    void openFaq();

    // Text shown in an error box when a start-up step failed; empty when start-up completed.
    const QString& startupError() const { return startupError_; }

signals:
    // For observers outside the window (the desktop's media controls): a logo grid was filled anew,
    // or the window switched between all stations and favourites.
    void gridsChanged();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // With a null player the window makes one of its own.
    MainWindow(core::PlayerCore* player, TrayIcon tray, QWidget* parent);
    void createControls();
    void followPlayer();
    void createSongItems();
    void followSongs();
    void fillRecentTitles();
    void createTrayIcon(TrayIcon tray);
    void needSecondaryWindows();
    void bindEvents();
    void runStartupSequence();
    // The settings as the close-time writer stores them; those start-up ended with.
    ConfigValues liveSettings() const;
    void settingsStartedWith();

    QString startupError_;
    // Which settings start-up read (by setting, in config.txt's order), and the values it left:
    // the close-time writer keeps the file's lines for the unread ones the user has not changed.
    std::array<bool, ConfigSettingCount> settingsRead_{};
    ConfigValues settingsAtStart_;
    std::unique_ptr<core::PlayerCore> ownPlayer_; // only when made without a player
    std::function<void()> makeSecondaryWindows_;  // until the secondary windows are made
    core::PlayerCore& player_;
    tembrik::platform::GlobalHotKeys* hotKeys_ = nullptr;
    tembrik::platform::PortalShortcuts* portalShortcuts_ = nullptr; // Wayland's global shortcuts
    VolumeKeyFilter* volumeKeys_ = nullptr;
};

extern MainWindow* theMainWindow;
