// The start-up sequence the main window runs while it is created. Its order matters: the catalogue is
// scanned before the settings may reopen the last station, and the engine options, equalizer, volume,
// proxy and user agent are all in force before the first stream opens (the play request's first
// report waits for the GUI thread, which is busy here until every window exists).
#include "MainWindow.h"

#include "widgets/LogoGrid.h"
#include "widgets/SkinSlider.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"
#include "playback/EngineSetup.h"
#include "playback/Equalizer.h"
#include "settings/Proxy.h"
#include "stations/StationDirectory.h"
#include "tembrik/platform/ProgramDir.h"
#include "tembrik/platform/StartupStamps.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {
constexpr const char* FixedUserAgent = "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/534.10 "
                                       "(KHTML, like Gecko) Chrome/8.0.552.215 Safari/534.10";
}

void MainWindow::runStartupSequence() {
    PlayerState& s = State();
    const std::filesystem::path dir = tembrik::platform::programDir();

    registerHotKeys(); // 1
    tembrik::platform::startupStamp("main window controls, tray icon, hot keys");
    // 2: the engine decodes AAC, HE-AAC and WMA itself; there are no add-ons to load.
    s.RecordState = 0; // 3
    s.CheckUpdates = 0;
    s.AutostartEnabled = 0;
    s.OpenLast = false;
    tembrik::stations::RemoveThumbnailCaches();      // 4
    s.CurrentStation = 0;                            // 5
    const std::string proxy = ReadProxySetting(dir); // 6
    CopyNetText(s.ProxyText, proxy);
    CopyNetText(s.AgentText, FixedUserAgent);
    s.ImportCount = 1; // 7
    reloadStations();  // 8
    tembrik::platform::startupStamp("catalogue scanned, logos in view decoded");
    s.Muted = 0;                                          // 9
    stationGrid->setBackground(QColor(0xFB, 0xFA, 0xFA)); // 10
    s.CurrentIsFavourite = 1;                             // 11
    s.FavouritesShown = 0;
    // 12, 13: the player receives the status reports and brings the engine up.
    if (!player_.initEngine()) {
        player_.resetEngine();
        std::exit(0);
    }
    tembrik::platform::startupStamp("sound server connected");
    loadSettings();                                       // 14
    playback::ConfigureEngine(s.BufferMs);                // 15
    playback::LoadEqualizer(dir);                         // 16
    playback::AttachEffectChain(s.StreamHandle);          // 17
    player_.setVolume(std::clamp(s.StartVolume, 0, 100)); // 18
    startVolumeSet();
    playback::HandOverNetworkTexts(s.AgentText.data(), // 19
                                   !proxy.empty() && proxy[0] != '.' ? s.ProxyText.data() : nullptr);
    tembrik::platform::startupStamp("settings, equalizer, volume");
}
