#pragma once
// A session bus of the test's own, so the desktop services a test talks to (playerctl, stand-in
// portals and watchers) are this test's and nobody else's. The daemon is this process's child and
// ends with it, even when the test is killed.
#include <QByteArray>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <csignal>
#include <sys/prctl.h>

class PrivateBus {
public:
    PrivateBus() {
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
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus("tembrik-test");
        daemon_.terminate();
        daemon_.waitForFinished(5000);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ok() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    QDBusConnection Connect() const { return QDBusConnection::connectToBus(address_, "tembrik-test"); }

private:
    QProcess daemon_;
    QString address_;
};
