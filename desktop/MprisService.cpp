/*
 * Puts the player on the session bus as an MPRIS player. The constructor attaches two adaptors,
 * registers the object and takes a bus name; then it snapshots the Player properties and connects
 * the player's signals to `Announce`. `Announce` rebuilds every property, compares it with the
 * snapshot and sends only the differing ones. Bus commands go to the player's play, stop and
 * setVolume, or through `WindowActions` to raise, quit or open a grid cell. When any registration
 * step fails, `name_` stays empty and nothing is sent or removed.
 */
#include "MprisService.h"

#include "GridNeighbour.h"
#include "MprisAdaptors.h"
#include "StationLogo.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"
#include "stations/GridModel.h"
#include "stations/StationStore.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace desktop {

namespace {

// The first argument of PropertiesChanged: the properties sent belong to this interface.
constexpr const char* PlayerInterface = "org.mpris.MediaPlayer2.Player";

void Complain(const QString& why) {
    std::fprintf(stderr, "tembrik: %s: media keys and the desktop's sound menu cannot reach the player\n",
                 qPrintable(why));
}

} // namespace

MprisService::MprisService(core::PlayerCore& player, WindowActions window, QDBusConnection bus)
    : player_(player), window_(std::move(window)), bus_(std::move(bus)) {
    if (!bus_.isConnected()) {
        Complain("no session bus");
        return;
    }
    // The adaptors must exist before `registerObject`, which is asked to export the adaptors the
    // object has.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    if (!bus_.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors)) {
        Complain("the bus refused the object " + QString(ObjectPath));
        return;
    }
    // Another copy (from another program directory) may hold the plain name; take our own then.
    for (const QString& name :
         {QString(BaseName),
          QStringLiteral("%1.instance%2").arg(BaseName).arg(QCoreApplication::applicationPid())}) {
        // With the plain name taken and pid 4321, the second try is
        // "org.mpris.MediaPlayer2.tembrik.instance4321".
        if (bus_.registerService(name)) {
            name_ = name;
            break;
        }
    }
    if (name_.isEmpty()) {
        // Without a name the object would be unreachable, so it is taken off the bus again.
        bus_.unregisterObject(ObjectPath);
        Complain("no name on the session bus");
        return;
    }
    // The snapshot taken here means the first announcement carries only what changed after
    // registration.
    announced_ = PlayerProperties();
    Observe();
}

MprisService::~MprisService() {
    // An empty name means registration stopped early and nothing of this object is left on the
    // bus.
    if (name_.isEmpty())
        return;
    bus_.unregisterService(name_);
    bus_.unregisterObject(ObjectPath);
}

void MprisService::Observe() {
    // Each of these signals can move PlaybackStatus, Metadata or Volume; a signal that changes
    // none of them sends nothing.
    connect(&player_, &core::PlayerCore::playingChanged, this, &MprisService::Announce);
    connect(&player_, &core::PlayerCore::statusLineChanged, this, &MprisService::Announce);
    connect(&player_, &core::PlayerCore::stationChanged, this, &MprisService::Announce);
    connect(&player_, &core::PlayerCore::volumeChanged, this, &MprisService::Announce);
}

void MprisService::gridsChanged() {
    // Where Next and Previous lead depends on the grids, which the player does not signal.
    Announce();
}

void MprisService::Announce() {
    const QVariantMap now = PlayerProperties();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (announced_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    // The snapshot moves on even while the service is off.
    announced_ = now;
    if (changed.isEmpty() || name_.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    // The invalidated list stays empty because every changed property is sent with its value.
    signal << QString(PlayerInterface) << changed << QStringList();
    bus_.send(signal);
}

QVariantMap MprisService::PlayerProperties() const {
    const bool canPlay = CanPlay();
    const bool canGo = CanGoNext();
    // CanPause follows CanPlay because Pause stops; CanGoPrevious follows CanGoNext because both
    // step through the same shown grid.
    return {
        {"PlaybackStatus", PlaybackStatus()},
        {"Metadata", Metadata()},
        {"Volume", Volume()},
        {"CanPlay", canPlay},
        {"CanPause", canPlay},
        {"CanGoNext", canGo},
        {"CanGoPrevious", canGo},
    };
}

bool MprisService::StationOpened() const {
    return player_.stationOpened();
}

std::vector<int> MprisService::ShownGrid() const {
    return State().FavouritesShown == 1 ? tembrik::stations::FavouritesGridModel().Stations
                                        : tembrik::stations::StationGridModel().Stations;
}

void MprisService::Raise() {
    if (window_.raise)
        window_.raise();
}

void MprisService::Quit() {
    if (window_.quit)
        window_.quit();
}

QStringList MprisService::SupportedUriSchemes() {
    return {"http", "https"};
}

QStringList MprisService::SupportedMimeTypes() {
    // What the engines decode, and the playlists the stations' addresses may name.
    return {"audio/mpeg",
            "audio/aac",
            "audio/aacp",
            "audio/x-aac",
            "audio/mp4",
            "audio/ogg",
            "audio/vorbis",
            "audio/opus",
            "audio/flac",
            "audio/x-flac",
            "application/ogg",
            "audio/x-ms-wma",
            "audio/x-mpegurl",
            "audio/mpegurl",
            "audio/x-scpls",
            "video/x-ms-asf",
            "application/vnd.apple.mpegurl"};
}

QString MprisService::PlaybackStatus() const {
    // A live stream cannot be paused: it plays or it does not.
    return player_.playing() ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap MprisService::Metadata() const {
    const int station = State().CurrentStation;
    // For station 7 the track id becomes "/tembrik/station/7". The title is the status line, so it
    // shows connection and buffering texts before the song title.
    if (!StationOpened() || !tembrik::stations::IsStationNumber(station))
        return {};
    QVariantMap m{
        {"mpris:trackid",
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/tembrik/station/%1").arg(station)))},
        {"xesam:title", player_.statusLine()},
        {"xesam:album", player_.stationTitle()},
        {"xesam:url", QString::fromStdString(State().CurrentUrl.get())},
    };
    if (const QString logo = StationLogoAddress(station); !logo.isEmpty())
        m.insert("mpris:artUrl", logo);
    return m;
}

double MprisService::Volume() const {
    return player_.volume() / 100.0;
}

void MprisService::SetVolume(double volume) {
    // `clamp` passes NaN through, so NaN is dropped here. Otherwise 0.456 becomes 46, 1.7 becomes
    // 100 and -0.2 becomes 0.
    if (std::isnan(volume))
        return;
    player_.setVolume(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

bool MprisService::CanPlay() const {
    return StationOpened();
}

bool MprisService::CanGoNext() const {
    return !ShownGrid().empty();
}

void MprisService::Play() {
    // Only a stopped player with an opened station is started; a second Play changes nothing.
    if (!player_.playing() && CanPlay())
        player_.play();
}

void MprisService::Pause() {
    // Pause ends the stream exactly as Stop does.
    Stop();
}

void MprisService::PlayPause() {
    if (player_.playing())
        Stop();
    else
        Play();
}

void MprisService::Stop() {
    player_.stop();
}

void MprisService::Next() {
    Step(+1);
}

void MprisService::Previous() {
    Step(-1);
}

void MprisService::Step(int step) {
    // No neighbour, for example on an empty grid, means nothing happens.
    const auto cell = NeighbourCell(ShownGrid(), State().CurrentStation, step);
    if (!cell)
        return;
    // A cell number is row * GridColumns + column, so both are recovered from it.
    const int column = *cell % tembrik::stations::GridColumns;
    const int row = *cell / tembrik::stations::GridColumns;
    // Opening through the window makes the step behave like a click on that cell.
    if (window_.openShownGridCell)
        window_.openShownGridCell(column, row);
}

} // namespace desktop
