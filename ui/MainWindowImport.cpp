// The catalogue import on the main window: the radio-directory page becomes the new Stations
// directory. The new catalogue is built beside the old one and takes its place only when every
// station file was written; until then a failure leaves the old catalogue as it was.
#include "MainWindow.h"

#include "ErrorBox.h"
#include "NetClient.h"
#include "widgets/LogoGrid.h"

#include "app/PlayerState.h"
#include "import/CatalogueBuild.h"
#include "import/ImportSites.h"
#include "import/StationBlocks.h"
#include "stations/StationDirectory.h"
#include "tembrik/platform/Cp1251.h"
#include "update/VersionCheck.h"

#include <QScopeGuard>

#include <stdexcept>
#include <utility>

namespace {

// The page is small (a few hundred kilobytes) but may be slow to come; each logo is a few kilobytes.
constexpr std::chrono::seconds PageDeadline{120};
constexpr std::chrono::seconds LogoDeadline{30};

bool importRunning = false; // GUI thread: the network client waits for the import, not the check

// Both grids are rebuilt from whatever Stations holds once the import ends, whichever way.
class RebuildGridsAtEnd {
public:
    explicit RebuildGridsAtEnd(MainWindow* form) : form_(form) {}
    ~RebuildGridsAtEnd() {
        if (!form_)
            return;
        try {
            form_->reloadStations();
        } catch (const std::exception&) {
            // The import's own error is the one the user sees.
        }
    }
    // The import succeeded: rebuild now, and let a failure of the rebuild be shown.
    void now() {
        MainWindow* form = std::exchange(form_, nullptr);
        form->reloadStations();
    }
    RebuildGridsAtEnd(const RebuildGridsAtEnd&) = delete;
    RebuildGridsAtEnd& operator=(const RebuildGridsAtEnd&) = delete;

private:
    MainWindow* form_;
};

// ImportTable holds the page's stations from row 1 on, ImportCount the next free row.
void FillImportTable(const PageStations& page) {
    PlayerState& s = State();
    for (PlayerState::ImportRow& row : s.ImportTable)
        row = {};
    s.ImportCount = 1;
    for (const PageStation& station : page.stations) {
        PlayerState::ImportRow& row = s.ImportTable[static_cast<std::size_t>(s.ImportCount++)];
        row.StationKey = station.key;
        row.LogoPath = station.logoPath;
        row.StationName = station.name;
    }
}

} // namespace

void MainWindow::importCatalogue() {
    // The network client serves one wait at a time; the key is never silently dropped.
    if (NetworkBusy()) {
        ShowMessage(importRunning ? QString("The catalogue import is already running.")
                                  : QString("The update check is still running; it takes at most %1 seconds. "
                                            "Press Ctrl+Shift+I again then.")
                                        .arg(VersionCheckDeadline.count()),
                    this);
        return;
    }
    importRunning = true;
    const auto notRunning = qScopeGuard([] { importRunning = false; });
    stationGrid->clear();
    favouritesGrid->clear();
    RebuildGridsAtEnd rebuild(this);

    const std::string site = DirectorySite();
    const std::string key = KeyMarker();
    PageStations page;
    try {
        const HttpTimeouts& t = NetClientTimeouts();
        const std::string body = HttpGet(site + "/", t.connect, t.read, PageDeadline);
        // Decoding and cutting a page of up to 16 MiB runs off this thread too: the window keeps
        // repainting and the program can still be quit.
        RunWhileResponsive([&](const tembrik::net::CancelFlag& cancel) {
            page = ReadDirectoryPage(body, key, MaxStations, &cancel);
        });
    } catch (const NetCancelled&) {
        return;
    }

    PlayerState& s = State();
    FillImportTable(page);
    importLogoUrls.clear();
    importLogoNames.clear();
    const int count = s.ImportCount - 1;
    if (count == 0)
        throw std::runtime_error("The directory page lists no station; the catalogue is left as it was.");

    CatalogueBuild build;
    std::vector<std::string> urls;
    std::vector<std::string> names;
    for (int n = 1; n <= count; ++n) {
        const PlayerState::ImportRow& row = s.ImportTable[static_cast<std::size_t>(n)];
        // A logo path that would leave the directory site is not fetched: the station goes without.
        const bool logo = IsSafeLogoPath(row.LogoPath);
        if (logo) {
            urls.push_back(site + "/" + row.LogoPath);
            importLogoUrls.append(QString::fromStdString(tembrik::platform::cp1251ToUtf8(urls.back())));
        }
        build.writeStation(n, key + row.StationKey, CleanStationName(row.StationName));
        if (logo) {
            names.push_back(std::to_string(n));
            importLogoNames.append(QString::number(n));
        }
    }
    try {
        DownloadList(urls, names, build.folder(), LogoDeadline);
    } catch (const NetCancelled&) {
        return;
    }
    // A logo that failed leaves its station without a picture, not the import failed.
    build.fillMissingLogos(count);
    build.swapIn();

    for (std::string& extension : s.LogoExtensions)
        extension.clear();
    for (int n = 1; n <= count; ++n)
        tembrik::stations::DetectLogoType(n);
    rebuild.now();
    if (page.leftOut > 0)
        ShowMessage(
            QString("The directory page lists %1 more stations than the catalogue holds; the first %2 "
                    "were imported and %1 left out.")
                .arg(page.leftOut)
                .arg(MaxStations),
            this);
}
