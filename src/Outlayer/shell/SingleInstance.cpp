#include "Outlayer/shell/SingleInstance.h"

#include "Outlayer/app/MainThread.h"
#include "OutlayerKit/diagnostics/BuildVariant.h"
#include "OutlayerKit/diagnostics/SystemLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace outlayer {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Application");
// A running instance that does not answer within this is stuck; the new start ends anyway.
constexpr int kAnswerTimeoutMs = 5000;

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

SingleInstance::SingleInstance(QDBusConnection bus, QString serviceName, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), serviceName_(std::move(serviceName)) {}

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
    const QDBusMessage answer = bus_.call(call, QDBus::BlockWithGui, kAnswerTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage) {
        SystemLog::write(SystemLogType::error, "single instance: the running instance did not answer");
    } else {
        SystemLog::write(SystemLogType::standard, "single instance: already running, asked it to come forward");
    }
    return Role::secondary;
}

void SingleInstance::Activate(const QVariantMap& platformData) {
    Q_UNUSED(platformData);
    assertMainThread();
    emit activated();
}

}  // namespace outlayer
