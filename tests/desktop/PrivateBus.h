#pragma once
// A D-Bus daemon of the test's own, so the test's bus names are nobody else's and nobody else's are
// the test's. The daemon is this process's child and ends with it, even when the test is killed.
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <sys/prctl.h>

class PrivateBus {
public:
    // As the session bus, the test's own processes (playerctl, dbus-send) find it too.
    explicit PrivateBus(bool asSession = true) : asSession_(asSession) {
        daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && daemon_.state() != QProcess::NotRunning && t.elapsed() < 10000) {
            daemon_.waitForReadyRead(100);
            out += daemon_.readAllStandardOutput();
        }
        address_ = QString::fromUtf8(out).section('\n', 0, 0).trimmed();
        if (asSession_)
            qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    ~PrivateBus() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(5000);
        if (asSession_)
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ok() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    // A connection of its own under `name` (the same one again for the same name); closed with the bus.
    QDBusConnection Connect(const QString& name = "tembrik-test") {
        if (!names_.contains(name))
            names_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    bool asSession_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};
