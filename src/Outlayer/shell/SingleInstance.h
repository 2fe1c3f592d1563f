#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace outlayer {

// One running instance per session. The first start owns a well-known name on the session bus;
// a later start finds it taken, asks the owner to come forward and ends, so two processes never
// rotate the same refresh tokens or write the same files.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    enum class Role {
        primary,    // this process owns the name and runs
        secondary,  // another process owns it and has been asked to come forward
        unguarded,  // no session bus (or no answer from it): this process runs without the guard
    };

    // The name of this build on the bus: its bundle identifier's namespace, so that a development
    // and a production build do not stop each other.
    static QString serviceNameOfThisBuild();
    // The object path the bus's conventions give a name: "/" and its elements.
    static QString objectPath(const QString& serviceName);

    SingleInstance(QDBusConnection bus, QString serviceName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the name, or asks its owner to come forward (waiting for its answer, a few seconds
    // at most). Call once.
    Role claim();

public slots:
    // Another start of the application asks this one to come forward.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);

signals:
    void activated();

private:
    QDBusConnection bus_;
    QString serviceName_;
    bool exported_ = false;
    bool owned_ = false;
};

}  // namespace outlayer
