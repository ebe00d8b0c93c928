#pragma once
// Asks the desktop not to suspend the computer for idleness, and gives that back. The request goes
// to the XDG desktop portal (org.freedesktop.portal.Inhibit, suspend only: the screen may still
// blank and lock); where no portal answers or it refuses, to logind on the system bus (an "idle"
// block, so a suspend the user asks for still happens); where neither answers, nothing is held and
// nothing is said. Every call is asynchronous: a slow or starting bus never stalls the window.
// At most one inhibition is held at a time. GUI thread only.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace desktop {

class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    // The system bus is connected only the first time the portal fails, so a desktop with a
    // portal never opens it.
    explicit SleepInhibitor(QDBusConnection session = QDBusConnection::sessionBus(),
                            std::function<QDBusConnection()> systemBus = &QDBusConnection::systemBus);
    // Gives back what is held, or what is still being asked for.
    ~SleepInhibitor() override;

    // Holds an inhibition naming `reason`. While one is held or being asked for, nothing changes:
    // neither back end can change a reason in place, and taking a second one first would hold two.
    void hold(const QString& reason);
    void release();

private slots:
    void portalResponded(const QDBusMessage& signal);

private:
    enum class Step { None, AskingPortal, Portal, AskingLogind, Logind, Unavailable };

    void askPortal();
    void portalAnswered(QDBusPendingCallWatcher* call);
    void askLogind();
    void logindAnswered(QDBusPendingCallWatcher* call);
    // Gives back what is held (Portal or Logind) and forgets it.
    void drop();
    void closePortalRequest();
    void watchPortalRequest(bool watch);

    QDBusConnection session_;
    std::function<QDBusConnection()> systemBus_;
    std::optional<QDBusConnection> system_; // connected on first need
    Step step_ = Step::None;
    bool wanted_ = false;
    QString reason_;
    // The portal's request object: known before the portal answers, from the handle token.
    QString request_;
    bool portalRefused_ = false; // the request's response said no before the call's answer came
    unsigned tokens_ = 0;
    QDBusUnixFileDescriptor logindLock_; // held open while logind's inhibition lasts
};

} // namespace desktop
