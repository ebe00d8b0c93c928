// Station catalogue, grids and favourites on the main window. Everything here runs on the GUI
// thread; errors of the steps called by code go up to their caller, the click handlers show them.
#include "MainWindow.h"

#include "ErrorBox.h"
#include "GridLogos.h"
#include "SkinnedWindow.h"
#include "StationEditor.h"
#include "widgets/ImageControl.h"
#include "widgets/LogoGrid.h"
#include "widgets/ShadowLabel.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"
#include "stations/Favourites.h"
#include "stations/GridModel.h"
#include "stations/StationDirectory.h"
#include "stations/StationStore.h"
#include "tembrik/platform/Errors.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

#include <filesystem>
#include <system_error>

using namespace tembrik::stations;

namespace {

// A missing star picture leaves the star blank rather than showing the wrong state.
void ShowStarPicture(ImageControl* star, const char* picture) {
    // Only FileError is caught here; any other exception from loading the picture goes on to the
    // caller, which may be the ShowingErrors wrapper of a click handler.
    try {
        star->setPicture(LoadProgramPicture(picture));
    } catch (const tembrik::platform::FileError&) {
        star->setPicture(QPixmap());
    }
    // repaint() paints at once instead of queuing an update, so the star shows its new state
    // before the handler that called this goes on.
    star->repaint();
}

// Picture, CurrentIsFavourite (1 or 0) and hint change together, so toggleFavourite later reads a
// flag that matches the star. Only the not-favourite hint comes from the caller, which passes its
// own spelling.
void ShowFavouriteState(ImageControl* star, bool favourite, const QString& notFavouriteHint) {
    ShowStarPicture(star, favourite ? "fav.png" : "notfav.png");
    State().CurrentIsFavourite = favourite ? 1 : 0;
    star->setHint(favourite ? QString("Remove from favourites") : notFavouriteHint);
}

// The grid's direct GridLogos child is reused when there is one; otherwise one is created with the
// grid as Qt parent. Repeated fills therefore keep a single child instead of stacking new ones.
void FillGrid(LogoGrid* grid, const GridModel& model) {
    auto* logos = grid->findChild<GridLogos*>(QString(), Qt::FindDirectChildrenOnly);
    (logos ? logos : new GridLogos(grid))->fill(model.Rows, model.Stations);
}

void RemoveUnderline(ShadowLabel* label) {
    QFont f = label->font();
    f.setUnderline(false);
    label->setFont(f);
}

// Any std::exception from the steps becomes an error box with its what() text. Steps that ran
// before the throw stay done, and the rest of the lambda is skipped. Exceptions not derived from
// std::exception pass through.
template <typename Steps> void ShowingErrors(Steps steps) {
    try {
        steps();
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    }
}

} // namespace

// The station file is read first; if that throws, the player is never asked to open anything.
void MainWindow::openStation(int station) {
    const StationFile file = ReadStationFile(station);
    player_.openStation({file.Url, file.Title, file.Engine});
}

void MainWindow::playUncataloguedStation(const std::string& url, const std::string& title,
                                         bool onSecondPlayer) {
    // -1 marks a station outside the catalogue. toggleFavourite returns early for it because it
    // tests CurrentStation <= 0, and the star below is shown as not favourite.
    State().CurrentStation = -1;
    player_.openStation({url, title, onSecondPlayer ? AlternativeEngineFlag : "0"});
    recordButton->setEnabled(true);
    playButton->setEnabled(true);
    stopButton->setEnabled(true);
    ShowFavouriteState(favouriteStar, false, "Add to favourites");
    trayIcon->setToolTip(player_.stationTitle());
}

void MainWindow::reloadStations() {
    // The directory is scanned before either grid is filled, because both grid models are built
    // from the scan.
    ScanStationsDirectory();
    fillStationGrid();
    fillFavouritesGrid();
}

void MainWindow::fillStationGrid() {
    FillGrid(stationGrid, StationGridModel());
    emit gridsChanged();
}

void MainWindow::fillFavouritesGrid() {
    // When the favourite cells cannot be loaded, the grid keeps its old cells and gridsChanged is
    // not emitted.
    if (!LoadFavouriteCells())
        return;
    FillGrid(favouritesGrid, FavouritesGridModel());
    emit gridsChanged();
}

void MainWindow::selectStation(int station, bool freeStream, const QString& notFavouriteHint) {
    // freeStream chooses how the old playback ends: through the stop button's handler, or by the
    // player stopping its engines directly. Either way it ends before the new station is opened.
    if (freeStream) {
        onStopClicked();
    } else {
        player_.stopEngines();
    }
    openStation(station);
    // Set only after openStation returns, so a station file that cannot be read leaves
    // CurrentStation at its old value and the buttons unchanged.
    State().CurrentStation = station;
    recordButton->setEnabled(true);
    playButton->setEnabled(true);
    stopButton->setEnabled(true);
    ShowFavouriteState(favouriteStar, IsFavourite(station), notFavouriteHint);
}

void MainWindow::stationCellSelected(int column, int row) {
    ShowingErrors([&] {
        tickOptionsBoxesFromSettings();
        RemoveUnderline(nowPlaying);
        const int station = StationAtCell(column, row);
        std::error_code ec;
        // The error_code overload does not throw. An error while checking counts as absent, so
        // nothing is selected, but the editor and tooltip steps below still run.
        if (std::filesystem::exists(StationFilePath(station), ec))
            selectStation(station, false, "Add to Favourites");
        // Runs whether or not a station was selected above, so an open editor is refilled from
        // whatever station the player currently has.
        if (player_.stationOpened() && theStationEditor) {
            theStationEditor->fillFromCurrentStation();
            theStationEditor->logo->repaint();
        }
        trayIcon->setToolTip(player_.stationTitle());
    });
}

void MainWindow::favouriteCellSelected(int column, int row) {
    ShowingErrors([&] {
        RemoveUnderline(nowPlaying);
        tickOptionsBoxesFromSettings();
        // An empty optional means the cell holds no favourite; then nothing is selected.
        if (const auto station = FavouriteAtCell(column, row))
            selectStation(*station, true, "Add to favourites");
        if (player_.stationOpened() && theStationEditor) {
            theStationEditor->fillFromCurrentStation();
            theStationEditor->logo->repaint();
        }
        trayIcon->setToolTip(player_.stationTitle());
    });
}

void MainWindow::showAllStations() {
    favouritesGrid->hide();
    State().FavouritesShown = 0;
}

void MainWindow::showFavourites() {
    // The flag follows the grid on show even when reading favs.txt fails below.
    favouritesGrid->show();
    State().FavouritesShown = 1;
    // Errors of the refill are shown here, and the grid stays visible with its previous cells.
    ShowingErrors([&] { fillFavouritesGrid(); });
}

void MainWindow::toggleFavourite() {
    PlayerState& s = State();
    // 0 (no station) and -1 (uncatalogued) can never be favourites.
    if (s.CurrentStation <= 0)
        return;
    const int station = s.CurrentStation;
    ShowingErrors([&] {
        // Either the remembered flag or the favourites list is enough to take the remove branch,
        // so a station already in the list is never added a second time.
        if (s.CurrentIsFavourite != 0 || IsFavourite(station)) {
            // The file changes first, so a favs.txt that cannot be read leaves the star as it was.
            RemoveFavourite(station);
            ShowStarPicture(favouriteStar, "notfav.png");
            // When the favourites grid is showing, it is refilled so that the removed station
            // leaves it.
            if (s.FavouritesShown == 1)
                showFavourites();
            s.CurrentIsFavourite = 0;
            favouriteStar->setHint("Add to favourites");
        } else {
            AddFavourite(station);
            ShowStarPicture(favouriteStar, "fav.png");
            s.CurrentIsFavourite = 1;
            favouriteStar->setHint("Remove from favourites");
        }
    });
}

// needSecondaryWindows may leave theStationEditor null, and then nothing happens. The editor is
// positioned even with no station open, but it is only shown when the player has one. With no
// primary screen, EditorPosition receives an empty size.
void MainWindow::openStationEditor() {
    needSecondaryWindows();
    if (!theStationEditor)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    theStationEditor->move(EditorPosition(screen ? screen->size() : QSize()));
    if (!player_.stationOpened())
        return;
    theStationEditor->showModal();
    theStationEditor->fillFromCurrentStation();
}

// The same cell coordinates name a favourites cell while FavouritesShown is 1, and a catalogue
// cell otherwise.
void MainWindow::openShownGridCell(int column, int row) {
    if (State().FavouritesShown == 1)
        favouriteCellSelected(column, row);
    else
        stationCellSelected(column, row);
}
