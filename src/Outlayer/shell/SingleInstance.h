#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>

namespace outlayer {

// One running instance per session. The first start owns a well-known name on the session bus;
// a later start finds it taken, asks the owner to come forward and ends, so two processes never
// rotate the same refresh tokens or write the same files.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    enum class Role {
        primary,       // this process owns the name and runs
        secondary,     // another process owns it and has been asked to come forward
        unguarded,     // no session bus (or no answer from it): this process runs without the guard
        unresponsive,  // another process owns it but neither answered nor let go: this process ends, failing
    };

    // The name of this build on the bus: its bundle identifier's namespace, so that a development
    // and a production build do not stop each other.
    static QString serviceNameOfThisBuild();
    // The object path the bus's conventions give a name: "/" and its elements.
    static QString objectPath(const QString& serviceName);

    // answerBound: how long the owner has to answer; releaseBound: how long a start that got no
    // answer waits for the owner to let the name go (an instance that is quitting keeps it until
    // its shutdown ends).
    SingleInstance(QDBusConnection bus, QString serviceName,
                   std::chrono::milliseconds answerBound = std::chrono::seconds(5),
                   std::chrono::milliseconds releaseBound = std::chrono::seconds(5), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the name, or asks its owner to come forward (waiting for its answer, a few seconds
    // at most). An owner that leaves instead of answering leaves the name to this start. Call once.
    Role claim();

public slots:
    // Another start of the application asks this one to come forward.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);

signals:
    void activated();

private:
    // Waits on the event loop, within releaseBound_, for the name to have no owner; false when the
    // owner still holds it.
    bool waitForRelease();

    QDBusConnection bus_;
    QString serviceName_;
    std::chrono::milliseconds answerBound_;
    std::chrono::milliseconds releaseBound_;
    bool exported_ = false;
    bool owned_ = false;
};

}  // namespace outlayer
