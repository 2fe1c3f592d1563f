#pragma once

// Helpers for the Qt application's tests: waiting on the event loop for a condition, and a private
// D-Bus daemon per test.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcessEnvironment>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <utility>

namespace outlayer::testing {

// Runs the event loop until the condition holds; false when the bound passes first. The bound is
// a failure guard, not a timing: the condition is the event itself.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    QDeadlineTimer deadline(bound);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// A dbus-daemon of our own, for one test: its address and named connections to it.
class PrivateBus {
public:
    PrivateBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address=1")});
        daemon_.start();
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }

    // A new connection under its own name (one name is one connection in Qt D-Bus).
    QDBusConnection connect(const QString& name) {
        const QString unique = name + QStringLiteral("-") + QString::number(++serial_) + QStringLiteral("-") +
                               QString::number(reinterpret_cast<quintptr>(this));
        names_.append(unique);
        return QDBusConnection::connectToBus(address_, unique);
    }

    void disconnect(const QDBusConnection& connection) {
        QDBusConnection::disconnectFromBus(connection.name());
        names_.removeAll(connection.name());
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
    int serial_ = 0;
};

// Sends a call and waits on the event loop for its answer, so the callee may live in this very
// thread (a blocking call would never be answered).
inline QDBusMessage callAndWait(QDBusConnection& bus, const QDBusMessage& call) {
    QDBusPendingCall pending = bus.asyncCall(call);
    waitUntil([&] { return pending.isFinished(); });
    return pending.reply();
}

// A python-dbusmock service in its own process, on the given buses.
class MockService {
public:
    MockService(const QStringList& arguments, const QString& systemBus, const QString& sessionBus) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's python modules live with Debian's python.
        process_.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
        process_.waitForStarted(5000);
    }
    ~MockService() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    MockService(const MockService&) = delete;
    MockService& operator=(const MockService&) = delete;

private:
    QProcess process_;
};

inline bool waitForService(QDBusConnection& bus, const QString& name) {
    return waitUntil([&] { return bus.interface()->isServiceRegistered(name).value(); });
}

}  // namespace outlayer::testing
