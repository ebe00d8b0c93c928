#pragma once
// Global shortcuts through the XDG desktop portal (org.freedesktop.portal.GlobalShortcuts), for
// sessions whose window system keeps keys from programs without the focus (Wayland). The portal
// binds the shortcuts under the program's application id and may let the user change the triggers;
// it remembers them between runs. Every step is asynchronous: bind() returns at once, and either
// activated() follows for each press or failed() says once why no shortcut will come. GUI thread only.
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace tembrik::platform {

class PortalShortcuts : public QObject {
    Q_OBJECT
public:
    struct Shortcut {
        QString id;          // stable between runs: the portal keys its bindings by it
        QString description; // shown by the desktop's shortcut settings
        QString trigger;     // preferred trigger, as the XDG shortcuts format writes it: "CTRL+SHIFT+F10"
    };

    // appId: the desktop entry's name, registered with portals that ask host programs for it.
    PortalShortcuts(QDBusConnection bus, QString appId, QObject* parent = nullptr);
    ~PortalShortcuts() override; // closes the session

    void bind(QList<Shortcut> shortcuts);
    // The triggers the portal reported for the bound shortcuts, by id (empty until bound).
    const QList<Shortcut>& boundShortcuts() const { return bound_; }

signals:
    void activated(const QString& id);
    void bound();
    // No shortcut will reach the program; reason says why, in a sentence.
    void failed(const QString& reason);

private slots:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    void shortcutActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                           const QVariantMap& options);

private:
    void createSession();
    // Calls a portal method whose answer comes as a Request's Response signal, delivered to slot.
    void request(const QString& method, QVariantList args, QVariantMap options, const char* slot);
    void fail(const QString& reason);

    QDBusConnection bus_;
    QString appId_;
    QList<Shortcut> wanted_;
    QList<Shortcut> bound_;
    QString session_;
    QString pendingRequest_;
    int tokens_ = 0;
    bool failed_ = false;
};

} // namespace tembrik::platform
