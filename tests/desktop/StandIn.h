#pragma once
// A stand-in desktop service (a python3-dbus script of this folder, run by Debian's python3, which
// has the dbus module) as a child process of the test,
// on the bus that DBUS_SESSION_BUS_ADDRESS names. The script writes what it is asked as one JSON
// object a line on its standard output, {"ready": true} first.
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

class StandIn {
public:
    StandIn(const QString& script, const QStringList& options) {
        process_.start("/usr/bin/python3", QStringList{script} + options);
        ready_ =
            QTest::qWaitFor([&] { return !records().isEmpty() || process_.state() == QProcess::NotRunning; },
                            20000) &&
            process_.state() == QProcess::Running;
    }
    ~StandIn() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    bool ready() const { return ready_; }
    // Every line so far whose key has that value (any value when value is empty).
    QList<QJsonObject> records(const QString& key = {}, const QString& value = {}) {
        lines_ += QString::fromUtf8(process_.readAllStandardOutput());
        QList<QJsonObject> found;
        for (const QString& line : lines_.split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (key.isEmpty() || (o.contains(key) && (value.isEmpty() || o.value(key).toString() == value)))
                found.append(o);
        }
        return found;
    }

private:
    QProcess process_;
    QString lines_;
    bool ready_ = false;
};
