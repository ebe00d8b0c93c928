#include "SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace desktop {

namespace {

constexpr const char* PortalService = "org.freedesktop.portal.Desktop";
constexpr const char* PortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* RequestInterface = "org.freedesktop.portal.Request";
constexpr uint PortalSuspendFlag = 4; // never 8, idle: the screen may blank and lock

} // namespace

SleepInhibitor::SleepInhibitor(QDBusConnection session, std::function<QDBusConnection()> systemBus)
    : session_(std::move(session)), systemBus_(std::move(systemBus)) {}

SleepInhibitor::~SleepInhibitor() {
    // A request still unanswered is closed by its path all the same: the portal handles one
    // caller's calls in order, so the Close finds the object the Inhibit made. logind's lock
    // closes with this object; an answer still on its way is discarded with its descriptor.
    if (step_ == Step::Portal || step_ == Step::AskingPortal)
        closePortalRequest();
}

void SleepInhibitor::hold(const QString& reason) {
    wanted_ = true;
    if (step_ != Step::None)
        return;
    reason_ = reason;
    askPortal();
}

void SleepInhibitor::release() {
    wanted_ = false;
    if (step_ == Step::Portal || step_ == Step::Logind)
        drop();
    else if (step_ == Step::Unavailable)
        step_ = Step::None; // the next hold asks again
    // While asking, the answer gives back what it brings.
}

void SleepInhibitor::askPortal() {
    if (!session_.isConnected()) {
        askLogind();
        return;
    }
    // The portal names the request object after the caller and the token.
    const QString token = QStringLiteral("tembrik%1").arg(++tokens_);
    const QString caller = session_.baseService().mid(1).replace('.', '_');
    request_ = QStringLiteral("%1/request/%2/%3").arg(PortalPath, caller, token);
    portalRefused_ = false;
    watchPortalRequest(true);
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath,
                                                       "org.freedesktop.portal.Inhibit", "Inhibit");
    call << QString() << PortalSuspendFlag << QVariantMap{{"handle_token", token}, {"reason", reason_}};
    step_ = Step::AskingPortal;
    auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &SleepInhibitor::portalAnswered);
}

void SleepInhibitor::portalAnswered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isError() || portalRefused_) {
        // No portal, one without this interface, or a desktop back end that would not take it.
        watchPortalRequest(false);
        request_.clear();
        step_ = Step::None;
        if (wanted_)
            askLogind();
        return;
    }
    if (reply.value().path() != request_) {
        // A portal that ignored the token: follow the object it made.
        watchPortalRequest(false);
        request_ = reply.value().path();
        watchPortalRequest(true);
    }
    step_ = Step::Portal;
    if (!wanted_)
        drop();
}

void SleepInhibitor::portalResponded(const QDBusMessage& signal) {
    // A held inhibition gets no response; a non-zero one says the back end refused it.
    if (signal.path() != request_ || signal.arguments().value(0).toUInt() == 0)
        return;
    if (step_ == Step::AskingPortal) {
        portalRefused_ = true;
        return;
    }
    if (step_ != Step::Portal)
        return;
    watchPortalRequest(false);
    request_.clear();
    step_ = Step::None;
    if (wanted_)
        askLogind();
}

void SleepInhibitor::askLogind() {
    if (!system_)
        system_ = systemBus_();
    if (!system_->isConnected()) {
        step_ = wanted_ ? Step::Unavailable : Step::None;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "Inhibit");
    // "idle" blocks only the suspend that idleness would bring.
    call << QStringLiteral("idle") << QStringLiteral("Tembrik") << reason_ << QStringLiteral("block");
    step_ = Step::AskingLogind;
    auto* watcher = new QDBusPendingCallWatcher(system_->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &SleepInhibitor::logindAnswered);
}

void SleepInhibitor::logindAnswered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    if (reply.isError() || !reply.value().isValid()) {
        step_ = wanted_ ? Step::Unavailable : Step::None;
        return;
    }
    logindLock_ = reply.value();
    step_ = Step::Logind;
    if (!wanted_)
        drop();
}

void SleepInhibitor::drop() {
    if (step_ == Step::Portal)
        closePortalRequest();
    // logind ends the inhibition when the last copy of its descriptor closes.
    logindLock_ = QDBusUnixFileDescriptor();
    step_ = Step::None;
}

void SleepInhibitor::closePortalRequest() {
    watchPortalRequest(false);
    session_.send(QDBusMessage::createMethodCall(PortalService, request_, RequestInterface, "Close"));
    request_.clear();
}

void SleepInhibitor::watchPortalRequest(bool watch) {
    if (watch)
        session_.connect(PortalService, request_, RequestInterface, "Response", this,
                         SLOT(portalResponded(QDBusMessage)));
    else
        session_.disconnect(PortalService, request_, RequestInterface, "Response", this,
                            SLOT(portalResponded(QDBusMessage)));
}

} // namespace desktop
