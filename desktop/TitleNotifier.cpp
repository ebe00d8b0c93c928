#include "TitleNotifier.h"

#include "StationLogo.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace desktop {

namespace {

constexpr const char* Service = "org.freedesktop.Notifications";
constexpr const char* Path = "/org/freedesktop/Notifications";

} // namespace

TitleNotifier::TitleNotifier(core::PlayerCore& player, std::function<bool()> windowHidden,
                             QDBusConnection bus)
    : player_(player), windowHidden_(std::move(windowHidden)), bus_(std::move(bus)) {
    connect(&player_, &core::PlayerCore::titleHeard, this, &TitleNotifier::titleHeard);
    // The service is asked what it reads only once notifications are wanted, long before the first
    // title comes: most listeners never turn them on.
    if (player_.notifyTitles())
        askCapabilities();
    else
        connect(&player_, &core::PlayerCore::notifyTitlesChanged, this, [this](bool on) {
            if (on && !asked_)
                askCapabilities();
        });
}

void TitleNotifier::askCapabilities() {
    if (!bus_.isConnected())
        return;
    asked_ = true;
    // A service that reads the body as markup would take "&" or "<" in a title for markup.
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(QDBusMessage::createMethodCall(Service, Path, Service, "GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        markup_ = reply.isValid() && reply.value().contains("body-markup");
        w->deleteLater();
    });
}

void TitleNotifier::titleHeard(const QString& title) {
    if (!player_.notifyTitles() || !bus_.isConnected() || (windowHidden_ && !windowHidden_()))
        return;
    // Until the service has given the last notification its id, a newer one could not replace it:
    // it waits, and only the latest title is shown then.
    if (inFlight_) {
        waiting_ = title;
        return;
    }
    send(title);
}

void TitleNotifier::send(const QString& title) {
    inFlight_ = true;
    QVariantMap hints{{"category", QStringLiteral("x-tembrik.title")},
                      {"desktop-entry", QStringLiteral("tembrik")},
                      {"transient", true}};
    if (const QString logo = StationLogoAddress(State().CurrentStation); !logo.isEmpty())
        hints.insert("image-path", logo);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, "Notify");
    call << QStringLiteral("Tembrik") << shown_ << QStringLiteral("tembrik") << player_.stationTitle()
         << (markup_ ? title.toHtmlEscaped() : title) << QStringList() << hints << -1;
    // Asynchronous: a slow or missing service never stalls the window.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isValid())
            shown_ = reply.value();
        w->deleteLater();
        inFlight_ = false;
        if (waiting_) {
            const QString next = *waiting_;
            waiting_.reset();
            send(next);
        }
    });
}

} // namespace desktop
