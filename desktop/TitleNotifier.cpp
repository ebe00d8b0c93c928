#include "TitleNotifier.h"

#include "app/PlayerState.h"
#include "core/PlayerCore.h"
#include "stations/Logo.h"
#include "stations/StationStore.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace desktop {

namespace {

constexpr const char* Service = "org.freedesktop.Notifications";
constexpr const char* Path = "/org/freedesktop/Notifications";

// The open station's logo as a file address, or empty text when it has none.
QString LogoAddress() {
    const int station = State().CurrentStation;
    if (!tembrik::stations::IsStationNumber(station))
        return {};
    const std::string path = tembrik::stations::LogoPath(station);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return {};
    return QUrl::fromLocalFile(QString::fromStdString(std::filesystem::absolute(path, ec).string()))
        .toString();
}

} // namespace

TitleNotifier::TitleNotifier(core::PlayerCore& player, std::function<bool()> windowHidden,
                             QDBusConnection bus)
    : player_(player), windowHidden_(std::move(windowHidden)), bus_(std::move(bus)) {
    connect(&player_, &core::PlayerCore::titleHeard, this, &TitleNotifier::titleHeard);
    if (bus_.isConnected())
        askCapabilities();
}

void TitleNotifier::askCapabilities() {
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
    if (const QString logo = LogoAddress(); !logo.isEmpty())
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
