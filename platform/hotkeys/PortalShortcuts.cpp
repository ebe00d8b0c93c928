/*
 * Binds global shortcuts through the desktop portal's GlobalShortcuts interface over D-Bus, one
 * asynchronous step after another. bind registers the application id, then createSession asks for
 * a session. Its Response reaches sessionCreated, which subscribes to Activated and calls
 * BindShortcuts. That Response reaches shortcutsBound, which emits bound. request builds each
 * portal request and listens for its Response before the call goes out. A failed step calls fail,
 * which emits failed at most once, and the destructor closes any open session.
 */
#include "tembrik/platform/PortalShortcuts.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace {

// One entry of the portal's a(sa{sv}) shortcut lists.
struct ShortcutEntry {
    QString id;
    QVariantMap options;
};

} // namespace

// Declared so QVariant and qdbus_cast can carry an entry and lists of entries; the constructor
// registers both with D-Bus.
Q_DECLARE_METATYPE(ShortcutEntry)

namespace {

// Writes an entry as the (sa{sv}) structure: the shortcut id, then its option map.
QDBusArgument& operator<<(QDBusArgument& a, const ShortcutEntry& e) {
    a.beginStructure();
    a << e.id << e.options;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, ShortcutEntry& e) {
    a.beginStructure();
    a >> e.id >> e.options;
    a.endStructure();
    return a;
}

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString DesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Errors showing that no portal answers, or that it has no shortcuts interface, get a fixed
// reason; any other error carries D-Bus's own message.
QString Reason(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
        return QStringLiteral("no desktop portal answers on the session bus");
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownObject:
        return QStringLiteral("the desktop portal offers no global shortcuts");
    default:
        return QStringLiteral("the desktop portal failed: %1").arg(error.message());
    }
}

// A portal response of 1 means the user cancelled; any other non-zero code, 2 included, gets the
// general reason.
QString Reason(uint response) {
    return response == 1 ? QStringLiteral("the global shortcuts were declined")
                         : QStringLiteral("the desktop portal could not bind the global shortcuts");
}

} // namespace

namespace tembrik::platform {

PortalShortcuts::PortalShortcuts(QDBusConnection bus, QString appId, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), appId_(std::move(appId)) {
    // Registration must come before any ShortcutEntry is marshalled, which first happens in
    // sessionCreated.
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<QList<ShortcutEntry>>();
}

PortalShortcuts::~PortalShortcuts() {
    // Only a session that was created is closed; send does not wait for an answer, since the
    // object is going away.
    if (!session_.isEmpty())
        bus_.send(
            QDBusMessage::createMethodCall(Service, session_, "org.freedesktop.portal.Session", "Close"));
}

void PortalShortcuts::bind(QList<Shortcut> shortcuts) {
    // wanted_ is kept for sessionCreated, which turns it into the BindShortcuts entries.
    wanted_ = std::move(shortcuts);
    if (!bus_.isConnected()) {
        fail(Reason(QDBusError(QDBusError::NoServer, {})));
        return;
    }
    // Portals that serve programs outside a sandbox learn their application id from this call, which
    // must come before any other; older portals do not know it, and then take the id from elsewhere.
    QDBusMessage registration = QDBusMessage::createMethodCall(
        Service, DesktopPath, "org.freedesktop.host.portal.Registry", "Register");
    registration << appId_ << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(registration), this);
    // The registration's answer is not examined, so an error here still leads to createSession.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        createSession();
    });
}

void PortalShortcuts::createSession() {
    // The session's own token is fixed; request adds the request's handle token.
    request("CreateSession", {}, {{"session_handle_token", QStringLiteral("tembrik")}},
            SLOT(sessionCreated(uint, QVariantMap)));
}

void PortalShortcuts::request(const QString& method, QVariantList args, QVariantMap options,
                              const char* slot) {
    // The counter gives each request its own token (tembrik1, tembrik2 …), so one request's
    // Response cannot arrive at the next one's path.
    const QString token = QStringLiteral("tembrik%1").arg(++tokens_);
    // The portal names the request object after our unique name and the token, so the answer can
    // be awaited before the call goes out and never slips past.
    const QString sender = bus_.baseService().mid(1).replace('.', '_');
    // The unique name ":1.42" becomes "1_42", giving
    // /org/freedesktop/portal/desktop/request/1_42/tembrik1.
    pendingRequest_ = DesktopPath + "/request/" + sender + "/" + token;
    options.insert("handle_token", token);
    // The slot names the step that handles this Response, and that step disconnects the same slot.
    bus_.connect(Service, pendingRequest_, RequestInterface, "Response", this, slot);

    QDBusMessage call = QDBusMessage::createMethodCall(Service, DesktopPath, ShortcutsInterface, method);
    args << options;
    call.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, slot](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        // A call refused outright gets no Response, so the listener is removed and the step fails
        // here.
        if (reply.isError()) {
            bus_.disconnect(Service, pendingRequest_, RequestInterface, "Response", this, slot);
            fail(Reason(reply.error()));
            return;
        }
        // Portals older than the handle tokens choose the request's path themselves.
        const QString handle = reply.value().path();
        // The listener moves only when the portal returned a different path.
        if (handle != pendingRequest_) {
            bus_.disconnect(Service, pendingRequest_, RequestInterface, "Response", this, slot);
            pendingRequest_ = handle;
            bus_.connect(Service, pendingRequest_, RequestInterface, "Response", this, slot);
        }
    });
}

void PortalShortcuts::sessionCreated(uint response, const QVariantMap& results) {
    // pendingRequest_ still names the CreateSession request here; the BindShortcuts request below
    // replaces it.
    bus_.disconnect(Service, pendingRequest_, RequestInterface, "Response", this,
                    SLOT(sessionCreated(uint, QVariantMap)));
    const QVariant handle = results.value("session_handle");
    // The interface says a string; some portals send an object path.
    session_ = handle.canConvert<QDBusObjectPath>() && handle.userType() == qMetaTypeId<QDBusObjectPath>()
                   ? handle.value<QDBusObjectPath>().path()
                   : handle.toString();
    // A success code without a session handle fails too, with the general reason, because response
    // is 0.
    if (response != 0 || session_.isEmpty()) {
        session_.clear();
        fail(Reason(response));
        return;
    }
    // Subscribed before the bind, so an activation right after binding still arrives;
    // shortcutActivated keeps only this session's activations.
    bus_.connect(Service, DesktopPath, ShortcutsInterface, "Activated", this,
                 SLOT(shortcutActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    QList<ShortcutEntry> entries;
    for (const Shortcut& s : wanted_)
        entries.append({s.id, {{"description", s.description}, {"preferred_trigger", s.trigger}}});
    request("BindShortcuts",
            {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(entries), QString()}, {},
            SLOT(shortcutsBound(uint, QVariantMap)));
}

void PortalShortcuts::shortcutsBound(uint response, const QVariantMap& results) {
    bus_.disconnect(Service, pendingRequest_, RequestInterface, "Response", this,
                    SLOT(shortcutsBound(uint, QVariantMap)));
    if (response != 0) {
        fail(Reason(response));
        return;
    }
    // bound_ is rebuilt from the portal's answer, not from wanted_, so it lists the shortcuts and
    // trigger descriptions the portal reports.
    bound_.clear();
    const auto entries = qdbus_cast<QList<ShortcutEntry>>(results.value("shortcuts"));
    for (const ShortcutEntry& e : entries)
        bound_.append({e.id, e.options.value("description").toString(),
                       e.options.value("trigger_description").toString()});
    emit bound();
}

void PortalShortcuts::shortcutActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                        const QVariantMap&) {
    // Activations that belong to other sessions are ignored.
    if (session.path() == session_)
        emit activated(id);
}

void PortalShortcuts::fail(const QString& reason) {
    // Only the first failure is reported; later ones, from any step, are dropped.
    if (failed_)
        return;
    failed_ = true;
    emit failed(reason);
}

} // namespace tembrik::platform
