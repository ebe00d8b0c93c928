#pragma once
// A desktop notification when the title changes while the window is hidden, so a listener hears
// of a new song without opening the window: org.freedesktop.Notifications on the session bus, the
// station's name as the summary, the title as the body and the station's logo as the image. Each
// notification replaces the one before rather than stacking. On while the player's notifyTitles
// choice is. Where no notification service runs, nothing is shown and nothing is said. GUI thread
// only.
#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;
namespace core {
class PlayerCore;
}

namespace desktop {

class TitleNotifier : public QObject {
    Q_OBJECT
public:
    TitleNotifier(core::PlayerCore& player, std::function<bool()> windowHidden,
                  QDBusConnection bus = QDBusConnection::sessionBus());

private:
    void titleHeard(const QString& title);
    void send(const QString& title);
    void askCapabilities();

    core::PlayerCore& player_;
    std::function<bool()> windowHidden_;
    QDBusConnection bus_;
    // The service's id of the notification on screen, which the next one replaces; 0: none yet.
    uint shown_ = 0;
    bool inFlight_ = false;          // a Notify call waits for its answer
    std::optional<QString> waiting_; // the title heard meanwhile
    bool asked_ = false;             // the service was asked whether it reads markup
    bool markup_ = false;            // the service reads the body as markup
};

} // namespace desktop
