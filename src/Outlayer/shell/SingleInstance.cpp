#include "Outlayer/shell/SingleInstance.h"

#include "Outlayer/app/MainThread.h"
#include "OutlayerKit/diagnostics/BuildVariant.h"
#include "OutlayerKit/diagnostics/SystemLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

namespace outlayer {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Application");

// The errors of a call whose callee may have left the bus: it disconnected while the call waited
// (NoReply, which a call that timed out also gets), or it was gone before the call arrived.
bool ownerMayHaveLeft(const QString& errorName) {
    static const QStringList names{
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
    };
    return names.contains(errorName);
}

}  // namespace

QString SingleInstance::serviceNameOfThisBuild() {
    return QString::fromStdString(logSubsystem(InfoPlist::main().bundleIdentifier()));
}

QString SingleInstance::objectPath(const QString& serviceName) {
    QString path = QLatin1Char('/') + serviceName;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

SingleInstance::SingleInstance(QDBusConnection bus, QString serviceName, std::chrono::milliseconds answerBound,
                               std::chrono::milliseconds releaseBound, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      serviceName_(std::move(serviceName)),
      answerBound_(answerBound),
      releaseBound_(releaseBound) {}

SingleInstance::~SingleInstance() {
    if (owned_) {
        bus_.unregisterService(serviceName_);
    }
    if (exported_) {
        bus_.unregisterObject(objectPath(serviceName_));
    }
}

SingleInstance::Role SingleInstance::claim() {
    assertMainThread();
    if (!bus_.isConnected()) {
        SystemLog::write(SystemLogType::standard,
                         "single instance: no session bus, another start of the application cannot be detected");
        return Role::unguarded;
    }
    // Two rounds at most: a name the owner lets go may be taken by yet another start, which is then
    // asked in turn.
    for (int round = 0;; ++round) {
        // The object first: a start that finds the name taken may call it at once.
        exported_ = bus_.registerObject(objectPath(serviceName_), this, QDBusConnection::ExportScriptableSlots);
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
            serviceName_, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid()) {
            SystemLog::write(SystemLogType::error, "single instance: the session bus did not answer the name request");
            return Role::unguarded;
        }
        if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            owned_ = true;
            if (round > 0) {
                SystemLog::write(SystemLogType::standard,
                                 "single instance: the running instance ended without answering, this start runs instead");
            }
            return Role::primary;
        }
        if (exported_) {
            bus_.unregisterObject(objectPath(serviceName_));
            exported_ = false;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(serviceName_, objectPath(serviceName_), kInterface,
                                                           QStringLiteral("Activate"));
        call << QVariantMap();
        // With the loop running: the owner may live in this very thread (tests).
        const QDBusMessage answer = bus_.call(call, QDBus::BlockWithGui, static_cast<int>(answerBound_.count()));
        if (answer.type() == QDBusMessage::ReplyMessage) {
            SystemLog::write(SystemLogType::standard, "single instance: already running, asked it to come forward");
            return Role::secondary;
        }
        if (!ownerMayHaveLeft(answer.errorName())) {
            // It is there and refused the call: it runs, so this start is not needed.
            SystemLog::write(SystemLogType::error, "single instance: the running instance did not answer");
            return Role::secondary;
        }
        // Quitting (it holds the name until its shutdown ends), gone, or stuck: only a release tells.
        if (round > 0 || !waitForRelease()) {
            break;
        }
    }
    SystemLog::write(SystemLogType::error,
                     "single instance: the running instance neither answered nor ended, this start ends");
    return Role::unresponsive;
}

bool SingleInstance::waitForRelease() {
    // Watching before asking, so that a release between the two still ends the wait.
    QDBusServiceWatcher watcher(serviceName_, bus_, QDBusServiceWatcher::WatchForUnregistration);
    QEventLoop loop;
    connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto held = [this] {
        const QDBusReply<bool> reply = bus_.interface()->isServiceRegistered(serviceName_);
        // A bus that cannot tell lets the name request decide.
        return reply.isValid() && reply.value();
    };
    if (!held()) {
        return true;
    }
    bound.start(releaseBound_);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !held();
}

void SingleInstance::Activate(const QVariantMap& platformData) {
    Q_UNUSED(platformData);
    assertMainThread();
    emit activated();
}

}  // namespace outlayer
