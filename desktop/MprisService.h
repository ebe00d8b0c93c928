#pragma once
// MPRIS 2.2 on the session bus, so media keys, the desktop's sound menu and playerctl drive the
// player: the object /org/mpris/MediaPlayer2 under the name org.mpris.MediaPlayer2.tembrik (or
// org.mpris.MediaPlayer2.tembrik.instance<PID> while another copy holds that one). Its methods call
// the player's commands and what the window does for its own controls; its properties are the
// player's state, and every change is announced at once with PropertiesChanged. GUI thread only.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace core {
class PlayerCore;
}

namespace desktop {

// What the media controls ask of the program's window.
struct WindowActions {
    std::function<void()> raise; // bring the window up, from the tray too
    std::function<void()> quit;  // end the program as its close image does
    // Open the station in that cell of the grid the window shows, as a click there does.
    std::function<void(int column, int row)> openShownGridCell;
};

class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* BaseName = "org.mpris.MediaPlayer2.tembrik";

    // Registers on `bus`. Without a bus, or when no name can be had, one line goes to standard
    // error and the service stays off; the window works exactly as without it.
    MprisService(core::PlayerCore& player, WindowActions window,
                 QDBusConnection bus = QDBusConnection::sessionBus());
    ~MprisService() override;

    // The bus name held, or empty while the service is off.
    QString busName() const { return name_; }
    const QDBusConnection& bus() const { return bus_; }

    // org.mpris.MediaPlayer2
    void Raise();
    void Quit();
    static QStringList SupportedUriSchemes();
    static QStringList SupportedMimeTypes();

    // org.mpris.MediaPlayer2.Player
    QString PlaybackStatus() const;
    QVariantMap Metadata() const;
    double Volume() const;
    void SetVolume(double volume);
    bool CanPlay() const;
    bool CanGoNext() const;
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();

    // The window filled a grid or switched between all stations and favourites: where Next and
    // Previous lead may have changed.
    void gridsChanged();

private:
    void Observe();
    // Emits PropertiesChanged with the Player properties that differ from the last announcement.
    void Announce();
    QVariantMap PlayerProperties() const;
    bool StationOpened() const;
    std::vector<int> ShownGrid() const;
    void Step(int step);

    core::PlayerCore& player_;
    WindowActions window_;
    QDBusConnection bus_;
    QString name_;
    QVariantMap announced_;
};

} // namespace desktop
